#pragma once

#include <QString>

// The entry that starts the monitor with the system. Both editions share one
// entry, named kValueName, so enabling one edition replaces the other's and
// disabling in either removes it whatever executable it names.
//
// The entry's data is a double quote, the executable's full path and a double
// quote. On Windows it is the string value kValueName under HKEY_LOCAL_MACHINE
// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Run". Elsewhere it is the desktop
// entry "<kValueName>.desktop" in the system-wide XDG autostart folder, whose
// Exec key holds the quoted path (escaped as the desktop-entry format needs).
//
// Only an entry the user can change counts, as a registry key that cannot be
// opened for writing counts as absent. On XDG desktops a user who may not
// write the system-wide folder gets an entry of the same name and form in
// their own autostart folder ($XDG_CONFIG_HOME/autostart), which the session
// reads in place of the system-wide one:
// - isEnabledFor() reads the user's entry when there is one, else the
//   system-wide entry when the user can change it;
// - enable() writes the system-wide entry when the user can, and then removes
//   a user's entry that would hide it; otherwise it writes the user's entry;
// - disable() removes the user's entry and the system-wide one where the user
//   can; an entry the user cannot remove is left alone silently.
//
// The object holds only the places of the entries; every call opens them
// afresh and lets them go again.
class Autostart
{
public:
    static const QString kValueName;

    // folder: the XDG autostart folder to use instead of the system one (tests
    // and packaging); empty means defaultFolder(). userFolder: the user's own
    // autostart folder; empty means defaultUserFolder(). Ignored on Windows.
    explicit Autostart(QString folder = QString(), QString userFolder = QString());

    // The environment variable INCUMON_AUTOSTART_DIR when it is set and not
    // empty (meant for tests, so they never touch the system), otherwise the
    // first entry of XDG_CONFIG_DIRS followed by "/autostart", otherwise
    // "/etc/xdg/autostart".
    static QString defaultFolder();
    // "autostart" in the user's configuration folder ($XDG_CONFIG_HOME, else
    // ~/.config).
    static QString defaultUserFolder();

    // True exactly when the entry that counts exists and its data is the
    // quoted exePath, character for character (letter case counts). An entry
    // that cannot be read counts as absent.
    bool isEnabledFor(const QString &exePath) const;

    // Creates or replaces the entry so that it names exePath. Either the whole
    // new entry is in place or the earlier state is left as it was.
    // Throws AppError "Failed to create key <folder or key path>" when the
    // place of the entry cannot be created, "Failed to set data for 'Инкубатор'"
    // when the entry cannot be written.
    void enable(const QString &exePath) const;

    // Removes the entry, whatever it names. Silent when there is none, or when
    // its place cannot be opened for writing (as the registry key that cannot
    // be opened without the rights to change it).
    void disable() const;

    // The data the entry holds for exePath: a double quote, the path, a double quote.
    static QString dataFor(const QString &exePath);

#ifndef Q_OS_WIN
    QString folder() const { return m_folder; }
    QString userFolder() const { return m_userFolder; }
    QString entryPath() const;
    QString userEntryPath() const;
    // Whether this user may create, replace and remove the system-wide entry.
    bool canChangeSystemEntry() const;

    // The Exec value of a desktop entry that carries `data`, and back. The
    // round trip gives `data` again for any text.
    static QString execValueFor(const QString &data);
    static QString dataFromExecValue(const QString &execValue);
#endif

private:
#ifndef Q_OS_WIN
    QString m_folder;
    QString m_userFolder;
#endif
};
