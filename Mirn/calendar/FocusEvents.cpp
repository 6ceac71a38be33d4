#include "calendar/FocusEvents.h"

namespace mirn::focus_link {

QUrl url(const QString& taskID)
{
    // The characters a URL path may carry as they are: unreserved, sub-delimiters, ":", "@" and "/".
    const QByteArray encoded = QUrl::toPercentEncoding(taskID, QByteArrayLiteral("!$&'()*+,;=:@/"));
    QUrl link;
    link.setScheme(QString::fromLatin1(kScheme));
    link.setHost(QString::fromLatin1(kHost));
    // Decoded mode takes "%" literally, so the path is encoded a second time where it holds one.
    link.setPath(QLatin1Char('/') + QString::fromLatin1(encoded), QUrl::DecodedMode);
    if (!link.isValid())
        return {};
    return link;
}

std::optional<QString> taskID(const QUrl& url)
{
    if (url.isEmpty() || url.scheme() != QLatin1StringView(kScheme) || url.host() != QLatin1StringView(kHost))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QByteArray rest = path.mid(1).toUtf8();
    const QByteArray decoded = QByteArray::fromPercentEncoding(rest);
    const QString identifier = QString::fromUtf8(decoded);
    // Bytes that do not read back as text are not an identifier.
    if (identifier.toUtf8() != decoded)
        return std::nullopt;
    return identifier;
}

}  // namespace mirn::focus_link
