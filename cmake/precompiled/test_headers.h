// The test programs' share of outside headers on top of the application's
// (see app_headers.h).
#pragma once

#include "app_headers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
