#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirn"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mirn"));
    window.resize(1000, 700);
    window.setMinimumSize(900, 600);
    window.show();
    return QApplication::exec();
}
