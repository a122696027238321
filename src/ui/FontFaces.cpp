/*
 * Supplies the design font and registers the families Qt tries, in list order, when a requested
 * face is not installed.
 */
#include "ui/FontFaces.h"

#include <QStringList>

namespace {

const QString DesignFace = QStringLiteral("MeiryoKe_PGothic");
constexpr int DesignPixelHeight = 12;

}  // namespace

QFont DesignFont()
{
    QFont font(DesignFace);
    // Pixels rather than points keep the height at 12 whatever the screen's DPI.
    font.setPixelSize(DesignPixelHeight);
    return font;
}

void InstallFontSubstitutes()
{
    const QStringList gothic = {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    const QStringList fixedGothic = {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("DejaVu Sans Mono"),
                                     QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")};
    // Substitution ignores letter case, so this also covers "MS Gothic".
    QFont::insertSubstitutions(DesignFace, gothic);
    // Qt skips families already listed for a name, so repeating a call adds no duplicates.
    QFont::insertSubstitutions(DefaultTermFontName, fixedGothic);
    QFont::insertSubstitutions(StandardTermFontName, fixedGothic);
}
