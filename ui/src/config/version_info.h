#pragma once

#include <QString>

namespace vellumora::ui {

struct VersionInfo
{
    QString name;
    QString version;
    QString notice;
    QString repository;
};

// The constant record shown in the About views.
VersionInfo getVersionInfo();

} // namespace vellumora::ui
