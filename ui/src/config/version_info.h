#pragma once

#include <QString>

namespace vellumora::ui {

struct VersionInfo
{
    QString name;
    QString version;
    QString notice; // the copyright and the licence, in English as LICENSE states them
    QString copyright; // the copyright alone, which is a name and stays untranslated
    QString repository;
};

// The constant record shown in the About views.
VersionInfo getVersionInfo();

} // namespace vellumora::ui
