/*
 * Keeps one QSettings object for the editor, built on first use from the path set at that moment.
 */
#include "editor/EditorSettings.h"

#include <memory>

namespace
{
std::unique_ptr<QSettings>& Settings()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}
QString g_path;
} // namespace

QSettings& EditorSettings()
{
    std::unique_ptr<QSettings>& settings = Settings();
    if (!settings)
        settings = g_path.isEmpty()
                       ? std::make_unique<QSettings>(QStringLiteral("Borough Pursuit"), QStringLiteral("RelationalEditor"))
                       : std::make_unique<QSettings>(g_path, QSettings::IniFormat);
    return *settings;
}

void SetEditorSettingsPath(const QString& path)
{
    g_path = path;
    // The next EditorSettings call builds a new object on the new path; references taken before
    // this must not be used again.
    Settings().reset();
}
