#pragma once

#include <QString>

// The per-machine entry that starts the monitor with the system. Both editions
// share one entry, named kValueName, so enabling one edition replaces the
// other's and disabling in either removes it whatever executable it names.
//
// The entry's data is a double quote, the executable's full path and a double
// quote. On Windows it is the string value kValueName under HKEY_LOCAL_MACHINE
// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Run". Elsewhere it is the desktop
// entry "<kValueName>.desktop" in the system-wide XDG autostart folder, whose
// Exec key holds the quoted path (escaped as the desktop-entry format needs).
//
// The object holds only the place of the entry; every call opens the entry
// afresh and lets it go again. Writing to the real place needs the rights of an
// administrator; without them isEnabledFor() still works and enable() throws.
class Autostart
{
public:
    static const QString kValueName;

    // folder: the XDG autostart folder to use instead of the system one (tests
    // and packaging); empty means defaultFolder(). Ignored on Windows.
    explicit Autostart(QString folder = QString());

    // The environment variable INCUMON_AUTOSTART_DIR when it is set and not
    // empty (meant for tests, so they never touch the system), otherwise the
    // first entry of XDG_CONFIG_DIRS followed by "/autostart", otherwise
    // "/etc/xdg/autostart".
    static QString defaultFolder();

    // True exactly when the entry exists and its data is the quoted exePath,
    // character for character (letter case counts). An entry that cannot be
    // read counts as absent.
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
    QString entryPath() const;

    // The Exec value of a desktop entry that carries `data`, and back. The
    // round trip gives `data` again for any text.
    static QString execValueFor(const QString &data);
    static QString dataFromExecValue(const QString &execValue);
#endif

private:
#ifndef Q_OS_WIN
    QString m_folder;
#endif
};
