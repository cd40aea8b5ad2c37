#include "app/services/calls/remote_control_event.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace casoru {

namespace {

constexpr std::array<const char*, 11> kRemoteControlKindNames = {
    "requestControl", "grantControl",  "denyControl", "stopControl", "pointerMove", "pointerDown",
    "pointerUp",      "pointerScroll", "keyDown",     "keyUp",       "text",
};
constexpr std::array<const char*, 3> kRemoteControlButtonNames = {"left", "right", "middle"};

double remoteControlClampUnit(double v)
{
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

// Text as a JSON value reads when converted: strings as they are, numbers
// and booleans as their JSON text, null as empty.
QString remoteControlValueText(const nlohmann::ordered_json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return QString();
    return QString::fromStdString(v.dump());
}

const nlohmann::ordered_json* remoteControlField(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

std::int64_t remoteControlTruncate(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = double(std::numeric_limits<std::int64_t>::min());
    constexpr double hi = 9223372036854774784.0;  // the largest double below 2^63
    return std::int64_t(std::trunc(std::clamp(v, lo, hi)));
}

}  // namespace

QString remoteControlKindName(RemoteControlKind kind)
{
    return QString::fromLatin1(kRemoteControlKindNames[std::size_t(kind)]);
}

QString pointerButtonName(PointerButton button)
{
    return QString::fromLatin1(kRemoteControlButtonNames[std::size_t(button)]);
}

RemoteControlEvent RemoteControlEvent::control(RemoteControlKind kind)
{
    return RemoteControlEvent(kind);
}

RemoteControlEvent RemoteControlEvent::pointerMove(double x, double y)
{
    return RemoteControlEvent(RemoteControlKind::pointerMove).withPosition(x, y);
}

RemoteControlEvent RemoteControlEvent::pointerDown(PointerButton button, double x, double y)
{
    RemoteControlEvent e = RemoteControlEvent(RemoteControlKind::pointerDown).withPosition(x, y);
    e.button_ = button;
    return e;
}

RemoteControlEvent RemoteControlEvent::pointerUp(PointerButton button, double x, double y)
{
    RemoteControlEvent e = RemoteControlEvent(RemoteControlKind::pointerUp).withPosition(x, y);
    e.button_ = button;
    return e;
}

RemoteControlEvent RemoteControlEvent::pointerScroll(double dx, double dy)
{
    RemoteControlEvent e(RemoteControlKind::pointerScroll);
    e.dx_ = dx;
    e.dy_ = dy;
    return e;
}

RemoteControlEvent RemoteControlEvent::keyDown(std::int64_t keyCode)
{
    RemoteControlEvent e(RemoteControlKind::keyDown);
    e.keyCode_ = keyCode;
    return e;
}

RemoteControlEvent RemoteControlEvent::keyUp(std::int64_t keyCode)
{
    RemoteControlEvent e(RemoteControlKind::keyUp);
    e.keyCode_ = keyCode;
    return e;
}

RemoteControlEvent RemoteControlEvent::textInput(QString text)
{
    RemoteControlEvent e(RemoteControlKind::text);
    e.text_ = std::move(text);
    return e;
}

RemoteControlEvent RemoteControlEvent::withPosition(double x, double y) const
{
    RemoteControlEvent e = *this;
    e.x_ = remoteControlClampUnit(x);
    e.y_ = remoteControlClampUnit(y);
    return e;
}

bool RemoteControlEvent::isInputPlane() const
{
    return kind_ != RemoteControlKind::requestControl && kind_ != RemoteControlKind::grantControl &&
        kind_ != RemoteControlKind::denyControl && kind_ != RemoteControlKind::stopControl;
}

std::optional<RemoteControlEvent> RemoteControlEvent::fromJson(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    const Json* type = remoteControlField(map, "type");
    if (!type || remoteControlValueText(*type) != QLatin1String("remoteControl"))
        return std::nullopt;
    const Json* k = remoteControlField(map, "k");
    if (!k)
        return std::nullopt;
    const QString kindText = remoteControlValueText(*k);
    const auto kindIt = std::find_if(kRemoteControlKindNames.begin(), kRemoteControlKindNames.end(),
                                     [&](const char* name) { return kindText == QLatin1String(name); });
    if (kindIt == kRemoteControlKindNames.end())
        return std::nullopt;
    RemoteControlEvent e(RemoteControlKind(kindIt - kRemoteControlKindNames.begin()));
    if (const Json* b = remoteControlField(map, "b")) {
        const QString name = remoteControlValueText(*b);
        for (std::size_t i = 0; i < kRemoteControlButtonNames.size(); ++i)
            if (name == QLatin1String(kRemoteControlButtonNames[i]))
                e.button_ = PointerButton(i);
    }
    const auto number = [&](const char* key) -> std::optional<double> {
        const Json* v = remoteControlField(map, key);
        if (!v || !v->is_number())
            return std::nullopt;
        return v->get<double>();
    };
    if (const auto x = number("x"))
        e.x_ = remoteControlClampUnit(*x);
    if (const auto y = number("y"))
        e.y_ = remoteControlClampUnit(*y);
    e.dx_ = number("dx");
    e.dy_ = number("dy");
    if (const Json* kc = remoteControlField(map, "kc"); kc && kc->is_number()) {
        if (kc->is_number_integer())
            e.keyCode_ = kc->is_number_unsigned()
                ? std::int64_t(std::min<std::uint64_t>(kc->get<std::uint64_t>(),
                                                       std::uint64_t(std::numeric_limits<std::int64_t>::max())))
                : kc->get<std::int64_t>();
        else
            e.keyCode_ = remoteControlTruncate(kc->get<double>());
    }
    if (const Json* t = remoteControlField(map, "t"))
        e.text_ = remoteControlValueText(*t);
    return e;
}

RemoteControlEvent::Json RemoteControlEvent::toJson() const
{
    Json j = Json::object();
    j["type"] = "remoteControl";
    j["k"] = kRemoteControlKindNames[std::size_t(kind_)];
    // Reals stay reals on the wire ("dx": 0.0), as the other side reads them.
    if (x_)
        j["x"] = *x_;
    if (y_)
        j["y"] = *y_;
    if (dx_)
        j["dx"] = *dx_;
    if (dy_)
        j["dy"] = *dy_;
    if (button_)
        j["b"] = kRemoteControlButtonNames[std::size_t(*button_)];
    if (keyCode_)
        j["kc"] = *keyCode_;
    if (text_)
        j["t"] = text_->toStdString();
    return j;
}

QString RemoteControlEvent::toString() const
{
    QStringList parts{remoteControlKindName(kind_)};
    const auto real = [&](const char* name, const std::optional<double>& v) {
        if (v)
            parts << QString::fromLatin1(name) + QLatin1Char('=') + QString::number(*v);
    };
    real("x", x_);
    real("y", y_);
    real("dx", dx_);
    real("dy", dy_);
    if (button_)
        parts << QStringLiteral("b=") + pointerButtonName(*button_);
    if (keyCode_)
        parts << QStringLiteral("kc=") + QString::number(*keyCode_);
    if (text_)
        parts << QStringLiteral("t=") + QString::number(text_->size()) + QStringLiteral(" chars");
    return QStringLiteral("RemoteControlEvent(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace casoru
