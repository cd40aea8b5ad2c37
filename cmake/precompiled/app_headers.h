// Outside headers that most of the application's files include, compiled once
// per group of targets instead of once per file (target_precompile_headers in
// app/ and tests/). Only headers from outside the project belong here: a
// project header would rebuild every file on each change to it.
#pragma once

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
