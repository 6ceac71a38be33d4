/*
 * Builds the settings sheet that credits the libraries and fonts the program uses, each with its
 * purpose and licence text. acknowledgements() supplies the fixed entries, with ofl() composing
 * the text for the fonts under the SIL Open Font License. The constructor goes through them once,
 * turning each into three text widgets below a header with a "Close" action. Nothing is read again
 * afterwards, so the sheet's content stays as it was built.
 */
#include "ui/settings/SettingsPages.h"

#include "ui/kit/InkLabel.h"
#include "ui/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirn {

namespace {

QString ofl(const QString& copyright, const QString& package)
{
    return copyright
           + QStringLiteral("\n\nThis Font Software is licensed under the SIL Open Font License, Version 1.1. "
                            "It may be used, studied, modified and redistributed freely, bundled with any software, "
                            "as long as it is not sold by itself; derivative fonts must stay under the same licence "
                            "and may not use the reserved font names. The font is provided \"as is\", without warranty "
                            "of any kind.\n\nThe full licence text is installed at /usr/share/doc/%1/copyright.")
                 .arg(package);
}

// The rule under the sheet's header.
class SheetRule final : public QWidget {
public:
    explicit SheetRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The hairline colour is looked up on each paint, so the rule follows a change of scheme with
    // a plain repaint. The temporary painter ends with the statement, before the handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), MirnPalette::hairline.in(this)); }
};

}  // namespace

// Returns a freshly built list on each call, in the order the sheet shows it. The three strings of
// an entry are its name, its purpose and its licence text; a new component needs only another
// entry here. The texts are plain literals outside tr(), so they stay in English whatever the
// interface language, and "\n\n" separates their paragraphs.
std::vector<AcknowledgementsSheet::Acknowledgement> AcknowledgementsSheet::acknowledgements()
{
    return {
        {QStringLiteral("Qt 6"), QStringLiteral("The windows, drawing, text, networking and notifications of the whole program."),
         QStringLiteral("Copyright (C) The Qt Company Ltd. and other contributors.\n\n"
                        "Qt is used under the GNU Lesser General Public License, version 3. You may replace the Qt "
                        "libraries Mirn runs with by your own build of them.\n\n"
                        "The full licence text is installed at /usr/share/common-licenses/LGPL-3.")},
        {QStringLiteral("SQLite"), QStringLiteral("The database of task records, practices and the activity log."),
         QStringLiteral("The author disclaims copyright to this source code. In place of a legal notice, here is a blessing:\n\n"
                        "May you do good and not evil.\nMay you find forgiveness for yourself and forgive others.\n"
                        "May you share freely, never taking more than you give.\n\n"
                        "SQLite is in the public domain.")},
        {QStringLiteral("libical"), QStringLiteral("Reading and writing the task lists and calendars in iCalendar form."),
         QStringLiteral("Copyright (C) 2006-2022 Eric Busboom and the libical developers.\n\n"
                        "libical is used under the GNU Lesser General Public License, version 2.1, or the Mozilla Public "
                        "License, version 2.0, at your choice.\n\n"
                        "The full licence texts are installed at /usr/share/common-licenses/LGPL-2.1 and "
                        "/usr/share/doc/libical3/copyright.")},
        {QStringLiteral("Inter"), QStringLiteral("The sans-serif face of the interface."),
         ofl(QStringLiteral("Copyright (c) 2016-2022 The Inter Project Authors."), QStringLiteral("fonts-inter"))},
        {QStringLiteral("EB Garamond"), QStringLiteral("The serif face of titles and letters."),
         ofl(QStringLiteral("Copyright (c) 2010-2012 Georg Duffner, 2017 The EB Garamond Project Authors."),
             QStringLiteral("fonts-ebgaramond"))},
        {QStringLiteral("GFS Didot"), QStringLiteral("The numerals of the timer and the large dates."),
         ofl(QStringLiteral("Copyright (c) 2007 Greek Font Society."), QStringLiteral("fonts-gfs-didot"))},
        {QStringLiteral("DejaVu"), QStringLiteral("The fallback face for characters the other faces lack."),
         QStringLiteral("Fonts are (c) Bitstream (see below). DejaVu changes are in the public domain.\n\n"
                        "Bitstream Vera Fonts Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera "
                        "is a trademark of Bitstream, Inc.\n\nPermission is hereby granted, free of charge, to any person "
                        "obtaining a copy of the fonts to use, copy, merge, publish, distribute and/or sell copies of them, "
                        "provided the copyright and trademark notices and this permission notice are kept, and that "
                        "modified fonts are renamed. The fonts are provided \"as is\", without warranty of any kind.\n\n"
                        "The full licence text is installed at /usr/share/doc/fonts-dejavu-core/copyright.")},
    };
}

// Passes dismiss on to the "Close" row and keeps no copy, so that row is the sheet's only use of
// it. The entries are laid out at their full height; the sheet makes no scroll area of its own.
AcknowledgementsSheet::AcknowledgementsSheet(std::function<void()> dismiss, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("acknowledgementsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    headerRow->addWidget(new InkLabel(QStringLiteral("Acknowledgements"), MirnPalette::ink, MirnFont::emptyTitle(), header));
    headerRow->addStretch(1);
    QWidget* closeRow = SettingsRows::inlineAction(QStringLiteral("Close"), std::move(dismiss), header);
    // Removes the row's own minimum height and margins, so that the header's 20 pixels alone set
    // the space around "Close". The next line relies on inlineAction() returning a widget that
    // already has a layout.
    closeRow->setMinimumHeight(0);
    closeRow->layout()->setContentsMargins(0, 0, 0, 0);
    closeRow->setObjectName(QStringLiteral("closeAcknowledgements"));
    headerRow->addWidget(closeRow);
    column->addWidget(header);
    column->addWidget(new SheetRule(this));

    auto* list = new QWidget(this);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(20, 20, 20, 20);
    entries->setSpacing(24);
    // The returned vector lives only as long as this loop, so nothing may hold a reference to an
    // entry beyond it.
    for (const Acknowledgement& entry : acknowledgements()) {
        // Each entry gets a layout of its own: 6 pixels between its three texts against 24 between
        // entries keeps them together as a group. The layout has no widget yet, which is why the
        // texts name list as their parent; addLayout() below then takes the layout over.
        auto* item = new QVBoxLayout;
        item->setSpacing(6);
        item->addWidget(new SettingsText(entry.name, MirnPalette::ink, MirnFont::sans(15, QFont::DemiBold), std::nullopt, list));
        item->addWidget(new SettingsText(entry.purpose, MirnPalette::inkSecondary, MirnFont::sans(13), std::nullopt, list));
        auto* license = new SettingsText(entry.license, MirnPalette::inkMuted, MirnFont::sans(12), std::nullopt, list);
        // The licence texts all share this object name, so a search for it finds one per entry.
        license->setObjectName(QStringLiteral("license"));
        // Lets the reader select and copy the text, for instance the path of the full licence, by
        // mouse or keyboard.
        license->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        item->addWidget(license);
        entries->addLayout(item);
    }
    column->addWidget(list);
}

}  // namespace mirn
