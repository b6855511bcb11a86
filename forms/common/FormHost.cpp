#include "forms/common/FormHost.h"

#include <cstring>

#include <QDir>

#include "ui/Skin.h"

FormHost* Host = nullptr;

FormHost::FormHost() : spSkinData1(&ui::skinData()) {}

QString FormHost::SaveErrorFor(const QString& file, int error) const
{
    return SaveErrorText + "\n" + QDir::toNativeSeparators(file) + ": " + QString::fromLocal8Bit(std::strerror(error));
}
