#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace mirn {

class PanelPresenter;

// A problem told where the person is looking, with what to do next: a title, a message that wraps,
// a text to copy (an address, a folder) with its "Copy" button, and buttons for the next steps; the
// last button closes the panel. Shown as a centred floating panel.
class NoticePanel final : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString title;
        std::function<void()> run;
        // Closes the panel after running.
        bool closes = true;
    };
    struct Notice {
        QString title;
        QString message;
        std::optional<QString> copyText;
        std::vector<Action> actions;
        // The last button's, which only closes the panel.
        QString dismissTitle = QStringLiteral("OK");
    };

    static constexpr int kWidth = 440;

    explicit NoticePanel(const Notice& notice, QWidget* parent = nullptr);

    QLineEdit* copyField() const { return copyField_; }
    QPushButton* copyButton() const { return copyButton_; }
    // Buttons in order, the closing "OK" last.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

    // "Contact Support" without a mail program: the address to copy.
    static Notice supportAddressNotice(const QString& address);

    // Presents the notice on top of `panels`; its id.
    static QUuid present(PanelPresenter& panels, const Notice& notice, std::function<void()> onDismiss = {});

private:
    QLineEdit* copyField_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

}  // namespace mirn
