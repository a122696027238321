/*
 * Builds the about box from controls at fixed pixel places and paints its logo in code instead of
 * loading a picture. The logo is a plain label, so the constructor hooks its mouse release and
 * passes a click on to imgYTLogoClick. That method starts from WebAddress, swaps a local path for
 * the manual file found on this machine, and gives the result to ShellOpen.
 */
#include "ui/dialogs/VersionInfo.h"

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "platform/Shell.h"
#include "ui/app/EventHooks.h"
#include "ui/app/ManualFiles.h"
#include "ui/widgets/NamedWidget.h"

// The build sets this (CMake cache variable WIRLEX_WEB_ADDRESS).
#ifndef WIRLEX_WEB_ADDRESS
#define WIRLEX_WEB_ADDRESS "manual/about.html"
#endif

QString WebAddress()
{
    // The build setting must expand to a quoted string literal, since QStringLiteral makes the
    // string at compile time.
    return QStringLiteral(WIRLEX_WEB_ADDRESS);
}

namespace {

// The painted picture and the label that shows it share this size, so the logo is neither cut nor
// padded.
constexpr int LogoWidth = 152;
constexpr int LogoHeight = 41;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = MakeNamed<QLabel>(parent, name);
    label->setText(text);
    label->setGeometry(place);
    return label;
}

// The title keeps a face of its own whatever font the box gets. Times New Roman is
// rarely installed here; the nearest serif faces stand in while the name stays.
QFont TitleFont()
{
    // Substitutions hold for the whole application, not just this font. Running this for every new
    // box is harmless, as Qt does not add a name that is already listed.
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Noto Serif CJK JP")});
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setBold(true);
    font.setPixelSize(27);
    return font;
}

QFont AboutBoxFont()
{
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    // Sized in pixels, like the controls' places, so the text keeps its proportion to the fixed
    // layout.
    font.setPixelSize(12);
    return font;
}

// Our logo: a badge with the name beside a square-wave trace, the picture of a
// serial line.
QPixmap DrawLogo()
{
    QPixmap logo(LogoWidth, LogoHeight);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient face(0, 0, 0, LogoHeight);
    face.setColorAt(0, QColor(0x1F, 0x5F, 0x8B));
    face.setColorAt(1, QColor(0x0D, 0x33, 0x4F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    // The half-pixel inset keeps the smoothed edge inside the picture: it runs from 0.5 to 151.5
    // across a width of 152.
    painter.drawRoundedRect(QRectF(0.5, 0.5, LogoWidth - 1, LogoHeight - 1), 7, 7);

    QPainterPath trace;
    // y grows downwards, so the high level has the smaller number.
    const qreal low = 29, high = 12;
    trace.moveTo(8, low);
    const qreal edges[] = {14, 20, 26, 32, 38, 44};
    bool up = false;
    // Each edge is a level run up to x followed by a vertical step to the other level: from (8,
    // 29) to (14, 29), up to (14, 12), along to (20, 12), down to (20, 29). Six edges bring the
    // trace back to low for the last run to 50.
    for (const qreal x : edges) {
        trace.lineTo(x, up ? high : low);
        up = !up;
        trace.lineTo(x, up ? high : low);
    }
    trace.lineTo(50, up ? high : low);
    painter.setPen(QPen(QColor(0x7F, 0xE0, 0xC8), 2.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // Without this the path would also be filled with the badge's gradient.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trace);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setBold(true);
    name.setPixelSize(19);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    painter.setFont(name);
    painter.setPen(Qt::white);
    // The name starts 6 pixels after the trace ends at 50, and its box stops at 148, 4 pixels
    // short of the right edge.
    painter.drawText(QRectF(56, 0, LogoWidth - 60, LogoHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Wirlex"));
    return logo;
}

}  // namespace

TVersionInfoForm::TVersionInfoForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("VersionInfoForm"));
    setWindowTitle(QStringLiteral("Version情報"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(AboutBoxFont());
    setFixedSize(281, 225);

    GroupBox1 = MakeNamed<QGroupBox>(this, "GroupBox1");
    GroupBox1->setGeometry(8, 8, 265, 169);

    Label1 = MakeLabel(GroupBox1, "Label1", QStringLiteral("Wirlexon"), QRect(43, 15, 178, 31));
    Label1->setFont(TitleFont());
    Label1->setAlignment(Qt::AlignCenter);

    btnOK = MakeNamed<QPushButton>(this, "btnOK");
    btnOK->setText(QStringLiteral("OK"));
    // Centred in the form: (281 - 75) / 2 is 103.
    btnOK->setGeometry(103, 192, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // The three text rows have their tops at 56, 72 and 88 and are 16 pixels high, so they end at
    // 104, above the logo at 120. The places are relative to the group box.
    lvVersion = MakeLabel(GroupBox1, "lvVersion", QStringLiteral("Version"), QRect(8, 56, 249, 16));
    lvCopyright = MakeLabel(GroupBox1, "lvCopyright", QStringLiteral("Copyright (C) 2026 Wirlex Project"), QRect(8, 72, 224, 16));

    imgYTLogo = MakeNamed<QLabel>(GroupBox1, "imgYTLogo");
    imgYTLogo->setGeometry(57, 120, LogoWidth, LogoHeight);
    imgYTLogo->setPixmap(DrawLogo());
    imgYTLogo->setCursor(Qt::PointingHandCursor);
    HookEvent(imgYTLogo, QEvent::MouseButtonRelease, [this](QEvent* event) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left release over the logo counts, so a press can still be abandoned by moving
        // off it.
        if (mouse->button() == Qt::LeftButton && imgYTLogo->rect().contains(mouse->position().toPoint()))
            imgYTLogoClick(imgYTLogo);
        return false;
    });

    lvAllRights = MakeLabel(GroupBox1, "lvAllRights", QStringLiteral("All rights reserved."), QRect(8, 88, 249, 16));
}

// A page of the manual is looked for where the help page is, so an installed program
// finds it too; a web address goes out as it is.
void TVersionInfoForm::imgYTLogoClick(QObject* /*Sender*/)
{
    QString target = WebAddress();
    if (ShellTargetUrl(target).isLocalFile()) {
        const QString found = FindManualFile(target, QCoreApplication::applicationDirPath());
        // If no manual file is found, the path goes out unchanged.
        if (!found.isEmpty())
            target = found;
    }
    ShellOpen(target);
}
