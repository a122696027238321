// Placeholder: settings only; the port itself is not built yet.
#include "serial/CommX.h"

struct TCustomCommX::Impl {
    int PortNo = 1, BitRate = 9600, CharSize = 8, TimeOutTrans = 3000, TimeOutReceive = 3000;
    int BufLenTrans = 2048, BufLenReceive = 2048;
    TCommParityBits ParityBit = cpbNone;
    TCommStopBits StopBit = csb1;
    TCommFlowCtrls FlowCtrl = cfcRtsCts;
    char XonChar = 17, XoffChar = 19;
    TCommLanguage Language = clJapanese;
};

TCustomCommX::TCustomCommX(QObject*, std::shared_ptr<CommDriver>) : d(std::make_unique<Impl>()) {}
TCustomCommX::~TCustomCommX() = default;
void TCustomCommX::Open() { throw ECommError(QStringLiteral("ポートをオープンできませんでした")); }
void TCustomCommX::Close() {}
void TCustomCommX::ClearTrans() {}
void TCustomCommX::ClearReceive() {}
int TCustomCommX::TransPending() { return 0; }
int TCustomCommX::ReceiveCount() { return 0; }
void TCustomCommX::SetRts(bool) {}
void TCustomCommX::SetDtr(bool) {}
bool TCustomCommX::Write(const void*, int Count) { return Count == 0; }
bool TCustomCommX::SendByte(uint8_t Value) { return Write(&Value, 1); }
bool TCustomCommX::SendString(const QByteArray& S) { return S.isEmpty() || Write(S.constData(), int(S.size())); }
int TCustomCommX::Read(void*, int) { return -1; }
int TCustomCommX::ReadByte() { return -1; }
uint32_t TCustomCommX::Handle() const { return INVALID_HANDLE_VALUE; }
#define PROP(T, N) T TCustomCommX::N() const { return d->N; } void TCustomCommX::Set##N(T v) { d->N = v; }
PROP(int, PortNo) PROP(int, BitRate) PROP(int, CharSize) PROP(TCommParityBits, ParityBit)
PROP(TCommStopBits, StopBit) PROP(TCommFlowCtrls, FlowCtrl) PROP(int, TimeOutTrans) PROP(int, TimeOutReceive)
PROP(char, XonChar) PROP(char, XoffChar) PROP(int, BufLenTrans) PROP(int, BufLenReceive) PROP(TCommLanguage, Language)
