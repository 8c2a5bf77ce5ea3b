// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the panel's behaviour acts on. The controller and the launch guard are written against
// these ports only; the GUI and the Linux adapters implement them, and tests implement them
// with doubles that can make any call fail (throw PlatformError).

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace kv {

class AnsiCodePage;

// A loaded picture, opaque to the behaviour: the picture loader puts its own image type in
// it and only the picture buttons take it out again. A null Picture is the empty picture.
using Picture = QVariant;

// The main window itself: its title and client size in pixels.
class WindowPort
{
public:
    virtual ~WindowPort() = default;
    virtual void setTitle(const QString &title) = 0;
    // Client area in pixels; 0 x 0 while minimised.
    virtual float clientWidth() const = 0;
    virtual float clientHeight() const = 0;
};

// The frame that holds the button column.
class ButtonFramePort
{
public:
    virtual ~ButtonFramePort() = default;
    virtual float width() const = 0;
    // Fails for a negative height.
    virtual void setHeight(float height) = 0;
};

class PictureButtonPort
{
public:
    virtual ~PictureButtonPort() = default;
    // Fails for a picture this button cannot show.
    virtual void setPicture(const Picture &picture) = 0;
};

// The column of picture buttons, looked up by button index.
class ButtonColumnPort
{
public:
    virtual ~ButtonColumnPort() = default;
    // Fails when no button has this index.
    virtual PictureButtonPort &button(int index) = 0;
};

// The embedded browser pane.
class BrowserPanePort
{
public:
    virtual ~BrowserPanePort() = default;
    // Starts a navigation and returns at once. An http(s) address is loaded as given; an
    // absolute local path is loaded as that file.
    virtual void navigate(const QString &address) = 0;
    // Both fail for a negative value; the pane then keeps its size.
    virtual void setWidth(float width) = 0;
    virtual void setHeight(float height) = 0;
};

class ApplicationPort
{
public:
    virtual ~ApplicationPort() = default;
    // The folder of the executable, without a trailing separator.
    virtual QString programFolder() const = 0;
    // True when another instance of the program already runs for this user.
    virtual bool anotherInstanceRuns() = 0;
    // Ends the program at once: throws ProgramEnded after arranging the exit, so that no
    // statement after the call runs and no further window event is handled.
    [[noreturn]] virtual void end() = 0;
    // Whether end() has been called: the program's one "ended" state.
    virtual bool hasEnded() const = 0;
};

// A component object created by name; released when the pointer is dropped.
class AutomationObject
{
public:
    virtual ~AutomationObject() = default;
    // Calls a method looked up by name with an in-out text and an in text. The in-out text is
    // a non-const reference on purpose: the component may hand a changed text back in it.
    // A missing method or an error inside it fails.
    virtual void callByName(const QString &method, QString &inOut, const QString &in) = 0;
};

class AutomationPort
{
public:
    virtual ~AutomationPort() = default;
    // Fails when the class is unknown or cannot be created.
    virtual std::unique_ptr<AutomationObject> createObject(const QString &className) = 0;
};

class MessageBoxPort
{
public:
    virtual ~MessageBoxPort() = default;
    // Modal notice with an OK button only and no icon; returns when it is dismissed.
    virtual void showNotice(const QString &text, const QString &title) = 0;
};

class PictureLoaderPort
{
public:
    virtual ~PictureLoaderPort() = default;
    // The empty path gives the empty picture; a missing file or one that is not a picture
    // fails.
    virtual Picture load(const QString &path) = 0;
};

// Everything the program hands to the desktop: addresses, files and folders. None of the
// calls waits for the desktop.
class DesktopOpenerPort
{
public:
    virtual ~DesktopOpenerPort() = default;
    // Hands a web address to the desktop's default handler. Fails for anything but an
    // http(s) address.
    virtual void openAddress(const QString &address) = 0;
    // Opens a local file with the desktop's default application for it. Fails for anything
    // but an absolute path.
    virtual void openFile(const QString &path) = 0;
    // Shows a local file selected in the desktop's file manager, or at least its folder.
    // Fails for anything but an absolute path.
    virtual void showInFolder(const QString &path) = 0;
};

// What the program provides, whatever window it shows.
struct ProgramPorts
{
    ApplicationPort &application;
    AutomationPort &automation;
    DesktopOpenerPort &desktop;
    PictureLoaderPort &pictureLoader;
    const AnsiCodePage &codePage;
};

// Everything the panel's behaviour acts on: the window's own parts and the program's.
struct PanelPorts
{
    WindowPort &window;
    ButtonFramePort &buttonFrame;
    ButtonColumnPort &buttons;
    BrowserPanePort &browser;
    MessageBoxPort &messageBox;
    ProgramPorts program;
};

// What the check of the browser profile's folder asks of the file system. Every call can
// fail; the check then assumes the worse answer.
class ProfileFolderPort
{
public:
    enum class Kind { Missing, Folder, File, Other };

    virtual ~ProfileFolderPort() = default;
    // What is at path, links followed; Missing also when it cannot be told.
    virtual Kind kind(const QString &path) = 0;
    // Whether a new file can be made in the folder (tried, not guessed from the mode).
    virtual bool canWrite(const QString &folder) = 0;
    // Bytes an unprivileged user can still write there; nothing when it cannot be told.
    virtual std::optional<qint64> freeBytes(const QString &folder) = 0;
    // The first bytes of a regular file, read without waiting; nothing for anything else.
    virtual std::optional<QByteArray> readStart(const QString &file, qsizetype count) = 0;
    // Renames, never over an existing file.
    virtual bool rename(const QString &from, const QString &to) = 0;
};

} // namespace kv
