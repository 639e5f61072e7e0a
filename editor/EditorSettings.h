// The editor's stored settings (the recent-file list): QSettings under the organisation
// "Borough Pursuit" and the application "RelationalEditor". Tests point it at a folder of their
// own with SetEditorSettingsPath.
#pragma once

#include <QSettings>
#include <QString>

QSettings& EditorSettings();
// Keeps the settings in an INI file at path from now on (empty: the user's default place).
void SetEditorSettingsPath(const QString& path);
