/*
 * Words a failed open for the user, in Japanese or English. OpenFailureText picks the language, a
 * switch over the cause picks the sentence, and the fields of the failure fill its placeholders.
 * Permission, in-use and not-present failures have two wordings, chosen by which details the
 * failure carries. Where the server may have given words of its own, WithServerWords adds them in
 * parentheses. Nothing is kept between calls, and a new cause needs a case in both language
 * functions, since a cause without one ends in an empty text.
 */
#include "serial/OpenFailureText.h"

namespace {

// What the server said when it closed, when it said anything.
QString WithServerWords(const QString& text, const OpenFailure& f)
{
    // Both strings go in through one arg call, so a "%1" or "%2" inside the text or the server's
    // message is left as it stands. The text "A: refused." with the message "busy" gives "A:
    // refused. (busy)".
    return f.SystemMessage.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, f.SystemMessage);
}

QString Japanese(const OpenFailure& f)
{
    switch (f.Cause) {
    case OpenFailureCause::NoPermission:
        // The remedy is a command that names the group, so without a group only the bare statement
        // can be shown.
        if (f.Group.isEmpty())
            return QStringLiteral("%1 を開く権限がありません。").arg(f.Device);
        // One argument fills both places of %2. $USER is not a placeholder: it stays in the text
        // for the user's shell to expand.
        return QStringLiteral("%1 を開く権限がありません。この装置はグループ %2 に属しています。\n"
                              "sudo usermod -aG %2 $USER を実行し、ログインし直してください。")
            .arg(f.Device, f.Group);
    case OpenFailureCause::InUse:
        // A process ID of 0 or less means the holder is not known, and the text then names no
        // program.
        if (f.HolderPid > 0)
            return QStringLiteral("%1 は %2 (プロセス ID %3) が使用中です。").arg(f.Device, f.HolderProgram).arg(f.HolderPid);
        return QStringLiteral("%1 は別のプログラムが使用中です。").arg(f.Device);
    case OpenFailureCause::NotPresent:
        if (f.PortsMayBeLinks)
            return QStringLiteral("%1 がありません。アダプターが抜かれたか、リンクの指す先がありません。").arg(f.Device);
        return QStringLiteral("%1 がありません。アダプターが抜かれていないか確かめてください。").arg(f.Device);
    case OpenFailureCause::NotSerialPort:
        return QStringLiteral("%1 はシリアルポートではありません。").arg(f.Device);
    case OpenFailureCause::NoPortChosen:
        return QStringLiteral("ポートが選ばれていません。一覧からポートを選んでください。");
    case OpenFailureCause::Other:
        // There is no fixed sentence for this cause, so the system's message is the whole
        // explanation.
        return QStringLiteral("%1: %2").arg(f.Device, f.SystemMessage);
    case OpenFailureCause::HostNotFound:
        return QStringLiteral("%1: ホストが見つかりません。ホスト名を確かめてください。").arg(f.Device);
    case OpenFailureCause::ConnectionRefused:
        return QStringLiteral("%1: 接続を拒否されました。サーバーが動いていないか、ポート番号が違います。").arg(f.Device);
    case OpenFailureCause::TimedOut:
        return QStringLiteral("%1: 接続がタイムアウトしました。ホストに届かないか、ファイアウォールに遮られています。")
            .arg(f.Device);
    case OpenFailureCause::NotRfc2217:
        return QStringLiteral("%1: サーバーは接続を受け付けましたが RFC 2217 を話しません。tcp:// を使ってください。")
            .arg(f.Device);
    case OpenFailureCause::HeldByAnotherClient:
        // The device name is filled in first; WithServerWords gets a finished sentence.
        return WithServerWords(QStringLiteral("%1: このポートは別のクライアントが使用中です。").arg(f.Device), f);
    case OpenFailureCause::ServerDeviceFailed:
        return WithServerWords(QStringLiteral("%1: サーバーがその先のシリアルデバイスを開けませんでした。").arg(f.Device), f);
    case OpenFailureCause::TurnedAway:
        return WithServerWords(QStringLiteral("%1: サーバーが接続を断りました。").arg(f.Device), f);
    case OpenFailureCause::ClosedWithoutReason:
        return QStringLiteral("%1: サーバーは理由を告げずに接続を閉じました。サーバーのログを確かめてください。").arg(f.Device);
    case OpenFailureCause::None:
        break;
    }
    // The result for None, and for a value that no case names.
    return {};
}

// Mirrors Japanese case by case, with the same conditions and the same meaning for each
// placeholder, so a change to one belongs in the other too.
QString English(const OpenFailure& f)
{
    switch (f.Cause) {
    case OpenFailureCause::NoPermission:
        if (f.Group.isEmpty())
            return QStringLiteral("You have no permission to open %1.").arg(f.Device);
        return QStringLiteral("You have no permission to open %1. It belongs to the group %2.\n"
                              "Run sudo usermod -aG %2 $USER, then log in again.")
            .arg(f.Device, f.Group);
    case OpenFailureCause::InUse:
        // The two strings take %1 and %2 in the first arg call; the number then takes the lowest
        // placeholder left, %3.
        if (f.HolderPid > 0)
            return QStringLiteral("%1 is in use by %2 (process %3).").arg(f.Device, f.HolderProgram).arg(f.HolderPid);
        return QStringLiteral("%1 is in use by another program.").arg(f.Device);
    case OpenFailureCause::NotPresent:
        if (f.PortsMayBeLinks)
            return QStringLiteral("%1 is not present: the adapter was unplugged, or the link points nowhere.").arg(f.Device);
        return QStringLiteral("%1 is not present: check that the adapter is plugged in.").arg(f.Device);
    case OpenFailureCause::NotSerialPort:
        return QStringLiteral("%1 is not a serial port.").arg(f.Device);
    case OpenFailureCause::NoPortChosen:
        return QStringLiteral("No port is chosen. Pick one from the list.");
    case OpenFailureCause::Other:
        return QStringLiteral("%1: %2").arg(f.Device, f.SystemMessage);
    case OpenFailureCause::HostNotFound:
        return QStringLiteral("%1: host not found. Check the host name.").arg(f.Device);
    case OpenFailureCause::ConnectionRefused:
        return QStringLiteral("%1: connection refused. The server is not running there, or the port number is wrong.")
            .arg(f.Device);
    case OpenFailureCause::TimedOut:
        return QStringLiteral("%1: connecting timed out. The host is unreachable, or a firewall is in the way.")
            .arg(f.Device);
    case OpenFailureCause::NotRfc2217:
        return QStringLiteral("%1: the server accepted the connection but does not speak RFC 2217. Use tcp://.")
            .arg(f.Device);
    case OpenFailureCause::HeldByAnotherClient:
        return WithServerWords(QStringLiteral("%1: the port is held by another client of the server.").arg(f.Device), f);
    case OpenFailureCause::ServerDeviceFailed:
        return WithServerWords(QStringLiteral("%1: the server could not open the serial device behind the port.").arg(f.Device),
                               f);
    case OpenFailureCause::TurnedAway:
        return WithServerWords(QStringLiteral("%1: the server turned the connection away.").arg(f.Device), f);
    case OpenFailureCause::ClosedWithoutReason:
        return QStringLiteral("%1: the server closed the connection without giving a reason. Check the server's log.")
            .arg(f.Device);
    case OpenFailureCause::None:
        break;
    }
    return {};
}

}  // namespace

QString OpenFailureText(const OpenFailure& failure, TCommLanguage language)
{
    // A language value other than clEnglish gets Japanese, which is also the component's initial
    // setting.
    return language == clEnglish ? English(failure) : Japanese(failure);
}
