// What the receive pane hands to the clipboard and to a drag, and takes back from them.
#include <QMimeData>
#include <memory>

#include "ui/text/ControlPictures.h"
#include "ui/widgets/ReceivePane.h"

namespace {

// The pane's text as it is, the codec's characters for control bytes and bytes with no
// character included, for pasting into a receive pane (this program's own format).
const QString kPaneTextFormat = QStringLiteral("application/x-wirlex-pane-text");

}  // namespace

QMimeData* TReceivePane::createMimeDataFromSelection() const
{
    // The edit's own plain text of the selection: each line end a line break.
    const std::unique_ptr<QMimeData> own(QPlainTextEdit::createMimeDataFromSelection());
    const QString text = own ? own->text() : QString();
    auto* data = new QMimeData;
    data->setText(ControlPictures::Readable(text));
    data->setData(kPaneTextFormat, text.toUtf8());
    return data;
}

bool TReceivePane::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasFormat(kPaneTextFormat) || QPlainTextEdit::canInsertFromMimeData(source);
}

void TReceivePane::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasFormat(kPaneTextFormat)) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData paneText;
    paneText.setText(QString::fromUtf8(source->data(kPaneTextFormat)));
    QPlainTextEdit::insertFromMimeData(&paneText);
}
