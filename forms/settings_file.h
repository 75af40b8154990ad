#pragma once
// A program's settings file: where it lives, read strictly, written whole or not at all, set
// aside when it cannot be used, deleted.
#include <optional>
#include <string>
#include <string_view>

#include "setting_values.h"

namespace forms {

// Where a program keeps its settings file fileName: beside the program (programFolder) when a
// file of that name is there already (a portable copy carries its settings with it), otherwise
// in the folder folderName of the user's roaming application data (appDataFolder). Nothing when
// neither folder is known.
std::optional<std::wstring> SettingsFilePath(std::wstring_view programFolder, std::wstring_view appDataFolder,
                                             std::wstring_view folderName, std::wstring_view fileName);

// The same for the running program: its executable's folder and the user's %APPDATA%.
std::optional<std::wstring> ThisProgramsSettingsFilePath(std::wstring_view folderName, std::wstring_view fileName);

class SettingsFile {
public:
    explicit SettingsFile(std::wstring path) : path_(std::move(path)) {}

    const std::wstring& Path() const { return path_; }
    // The name a file that cannot be used is set aside under: the path with ".bad" behind it.
    std::wstring SetAsidePath() const { return path_ + L".bad"; }

    bool Exists() const;

    enum class Outcome { Missing, Read, Unusable };
    struct Reading {
        Outcome Result = Outcome::Missing;
        SettingValues Values;  // what was read, when Result is Read
    };
    // Reads the file: Missing when there is none, Unusable when it cannot be opened or read or
    // its text is no settings text (SettingValues::Parse).
    Reading Read() const;

    // Writes the values as the file's whole text: into a new file beside it, flushed to the
    // disk, which then replaces the file in one step, so that the file holds either its old text
    // or the new one whatever happens meanwhile (a killed process, a full disk, a power cut).
    // The file's folder is made when it is missing (one level). Raises forms::Error naming the
    // path and the reason when the file could not be written; the old file then stays.
    void Write(const SettingValues& values) const;

    // Moves the file to SetAsidePath(), replacing one set aside before; false when it could not
    // be moved (it is then left where it is).
    bool SetAside() const;

    // Deletes the file; true when it is gone (also when there was none).
    bool Remove() const;

private:
    std::wstring path_;
};

}  // namespace forms
