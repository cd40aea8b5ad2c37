/*
 * Pure functions behind the account screen: they clean up or check what was typed, pick values out
 * of texts and choose the notice for a failed password change. None of them keeps state apart from
 * regular expressions compiled once, and none makes a request, so they can be called in any order.
 */
#include "app/features/settings/domain/account_rules.h"

#include <QRegularExpression>
#include <QUrl>

#include "app/shared/services/api_response.h"

namespace casoru::account {

QString normalizeMediaUrl(const QString& text, const QString& apiBase)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return t;
    const QString host = url.host().toLower();
    const bool local = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    // port() is -1 when the address names no port. A remote picture without a port is therefore
    // kept, while one on port 5000 moves to the API base.
    if (!local && url.port() == -1)
        return t;
    const QUrl base(apiBase);
    if (!base.isValid() || base.host().isEmpty())
        return t;
    QUrl out = url;
    out.setScheme(base.scheme());
    out.setHost(base.host());
    // A base without a port passes -1 here, which removes the old port instead of leaving it
    // behind.
    out.setPort(base.port());
    return out.toString();
}

QString initials(const QString& firstName, const QString& lastName, const QString& userName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The names are joined before splitting, so a two-word first name uses up both letters: "Ab
    // Cd" and "Ef" give "AC", not "AE".
    const QStringList words = (firstName + QLatin1Char(' ') + lastName).split(blanks, Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < words.size() && i < 2; ++i)
        out += words.at(i).left(1).toUpper();
    if (!out.isEmpty())
        return out;
    const QString user = userName.trimmed();
    return user.isEmpty() ? QString() : user.left(1).toUpper();
}

QString handleOf(const QString& text)
{
    QString h = text.trimmed();
    h.remove(QLatin1Char('@'));
    return h;
}

bool phoneAcceptable(const QString& phone)
{
    // Nothing is trimmed or stripped: "+1234567" passes with its 7 digits, "+123 4567" fails on
    // the space.
    static const QRegularExpression rule(QStringLiteral("^\\+\\d{7,15}$"));
    return phone.isEmpty() || rule.match(phone).hasMatch();
}

QStringList missingPasswordRules(const QString& password)
{
    bool upper = false, lower = false, special = false, digit = false;
    // Only ASCII letters and digits have classes of their own; a space or "é" counts as special.
    // "Abcdef1" lacks "special" and, with 7 characters, "length".
    for (const QChar c : password) {
        const ushort u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            upper = true;
        else if (u >= 'a' && u <= 'z')
            lower = true;
        else if (u >= '0' && u <= '9')
            digit = true;
        else
            special = true;
    }
    QStringList missing;
    if (!upper)
        missing << QStringLiteral("uppercase");
    if (!lower)
        missing << QStringLiteral("lowercase");
    if (!special)
        missing << QStringLiteral("special");
    if (!digit)
        missing << QStringLiteral("digit");
    if (password.size() < 8)
        missing << QStringLiteral("length");
    return missing;
}

QString pictureUrlIn(const QString& body)
{
    static const QRegularExpression key(QStringLiteral("\"pictureUrl\"\\s*:\\s*\"([^\"]*)\""));
    const QRegularExpressionMatch m = key.match(body);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString passwordChangeFailure(const std::exception_ptr& error)
{
    try {
        // error must hold an exception, since rethrowing a null pointer is undefined.
        // UserFacingError has to be caught before its base std::exception, or its text would go
        // through the rewriting below.
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        if (e.status() == 401)
            return QStringLiteral("Current password is incorrect");
        if (e.status() == 0)
            return QStringLiteral("Network not connected");
        if (e.message().contains(QLatin1String("Network")))
            return QStringLiteral("Network not connected");
        if (!e.message().isEmpty())
            return e.message();
        return QStringLiteral("Failed to change password");
    } catch (const UserFacingError& e) {
        return e.text();
    } catch (const std::exception& e) {
        QString text = QString::fromUtf8(e.what());
        if (text.contains(QLatin1String("Network")))
            return QStringLiteral("Network not connected");
        const int at = text.indexOf(QLatin1String("Exception: "));
        // 11 is the length of "Exception: ", so "Exception: Too short" becomes "Too short". Text
        // before the marker stays.
        if (at >= 0)
            text.remove(at, 11);
        text = text.trimmed();
        if (text.isEmpty() || text.contains(QLatin1String("ApiException")))
            return QStringLiteral("Failed to change password");
        return text;
    } catch (...) {
        return QStringLiteral("Failed to change password");
    }
}

}  // namespace casoru::account
