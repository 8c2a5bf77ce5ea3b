#pragma once

// Test doubles of the platform pieces. Each records what the logic asked of it in one shared
// journal (so tests can check the order of effects across pieces) and can be told to fail.

#include "platform/iapplication.h"
#include "platform/iautomation.h"
#include "platform/ibrowserpane.h"
#include "platform/iform.h"
#include "platform/iframe.h"
#include "platform/iimagearray.h"
#include "platform/imessagebox.h"
#include "platform/ipictureloader.h"
#include "platform/ishell.h"
#include "platform/platformerror.h"
#include "settings/ansicodepage.h"
#include "ui/frmset.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <memory>

namespace kv::fakes {

using Journal = QStringList;

// A named switch that makes one kind of platform call fail.
struct Failures
{
    // The names are plain strings and must match those passed to check() exactly. A misspelt one
    // makes nothing fail and raises no error.
    QSet<QString> failing;
    void check(const QString &what) const
    {
        if (failing.contains(what))
            throw PlatformError(what.toStdString() + " failed");
    }
};

// A failing setCaption() changes neither the caption nor the journal, because the switch is
// checked first. The sizes are public so that a test can resize the form between two calls.
class FakeForm : public IForm
{
public:
    FakeForm(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void setCaption(const QString &c) override { m_f.check("caption"); m_caption = c; m_j << "caption:" + c; }
    QString caption() const override { return m_caption; }
    float scaleWidth() const override { m_f.check("scaleWidth"); return width; }
    float scaleHeight() const override { m_f.check("scaleHeight"); return height; }
    // An arbitrary fixed handle. FakeShell writes it in hexadecimal, so it shows up in the journal
    // as "4711".
    WindowHandle hWnd() const override { return 0x4711; }
    float width = 890, height = 550;

private:
    Journal &m_j;
    Failures &m_f;
    // Starts with the caption stored in frmSet, so a test can tell a window whose caption was not
    // set yet.
    QString m_caption = frmSet::StoredCaption;
};

// Has no journal: a test reads the result from "height". After a refused call that still holds the
// previous value.
class FakeFrame : public IFrame
{
public:
    explicit FakeFrame(Failures &f) : m_f(f) {}
    float width() const override { m_f.check("frameWidth"); return w; }
    void setHeight(float h) override
    {
        m_f.check("frameHeight");
        // Negative sizes raise an error, so layout code that subtracts too much is noticed. Zero
        // is accepted.
        if (h < 0)
            throw PlatformError("negative height");
        height = h;
    }
    float w = 111, height = 549;

private:
    Failures &m_f;
};

// Navigations go both into the journal, for their order among other effects, and into a list of
// their own. Sizes are not journalled and are read from the fields.
class FakeBrowserPane : public IBrowserPane
{
public:
    FakeBrowserPane(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void navigate(const QString &a) override { m_f.check("navigate"); navigations << a; m_j << "navigate:" + a; }
    void setWidth(float v) override
    {
        m_f.check("paneWidth");
        // The check comes before the assignment, so a refused width leaves the old one in place.
        if (v < 0)
            throw PlatformError("negative width");
        width = v;
    }
    void setHeight(float v) override
    {
        m_f.check("paneHeight");
        if (v < 0)
            throw PlatformError("negative height");
        height = v;
    }
    QStringList navigations;
    float width = 633, height = 505;

private:
    Journal &m_j;
    Failures &m_f;
};

// Pictures are identified by the path they were loaded from.
struct FakePicture : PictureData
{
    explicit FakePicture(QString p) : path(std::move(p)) {}
    QString path;
};

class FakePictureLoader : public IPictureLoader
{
public:
    FakePictureLoader(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    // There are three outcomes after the switch: an empty path gives a null picture without an
    // error, an unlisted path throws, and a listed one gives a picture that remembers its path.
    // The journal entry is written before that choice, so a rejected path is recorded too.
    Picture loadPicture(const QString &path) override
    {
        m_f.check("loadPicture");
        m_j << "loadPicture:" + path;
        if (path.isEmpty())
            return {};
        if (!pictures.contains(path))
            throw PlatformError("not a picture");
        return std::make_shared<FakePicture>(path);
    }
    QSet<QString> pictures; // paths that load as pictures

private:
    Journal &m_j;
    Failures &m_f;
};

class FakeImage : public IImage
{
public:
    void setPicture(const Picture &p) override { picture = p; }
    // Gives an empty string for a null picture as well as for one that is not a FakePicture, since
    // the cast yields null in both cases. A cleared image can thus be told from an untouched one,
    // which reports "<built-in>".
    QString picturePath() const
    {
        auto fp = std::dynamic_pointer_cast<const FakePicture>(picture);
        return fp ? fp->path : QString();
    }
    Picture picture = std::make_shared<FakePicture>(QStringLiteral("<built-in>"));
};

class FakeImageArray : public IImageArray
{
public:
    FakeImageArray()
    {
        // The indexes have a gap: 7, 8 and 9 do not exist, nor does 0. Code that loops from 1 to
        // 10 gets an exception from item().
        for (int i : {1, 2, 3, 4, 5, 6, 10})
            elements[i] = std::make_shared<FakeImage>();
    }
    IImage &item(int index) override
    {
        if (!elements.contains(index))
            throw PlatformError("no such element");
        return *elements[index];
    }
    // Shared pointers because QMap needs values that can be copied, which std::unique_ptr cannot
    // be.
    QMap<int, std::shared_ptr<FakeImage>> elements;
};

class FakeApplication : public IApplication
{
public:
    FakeApplication(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    QString path() const override { m_f.check("path"); return folder; }
    bool prevInstance() override { m_f.check("prevInstance"); m_j << "prevInstance"; return previous; }
    // Must not return, so it leaves by an exception once the end is recorded and counted. The
    // caller's remaining code is skipped, as it would be if the process were gone.
    [[noreturn]] void end() override { m_j << "end"; ++ends; throw ProgramEnded(); }
    QString folder = QStringLiteral("/opt/kvvelmoria");
    bool previous = false;
    int ends = 0;

private:
    Journal &m_j;
    Failures &m_f;
};

// Records attempts as well as successes: "create" and "call" are written before their switches are
// checked, so a failed attempt can be told from one that was not made.
class FakeAutomation : public IAutomation
{
public:
    FakeAutomation(Journal &j, Failures &f) : m_j(j), m_f(f) {}

    class Object : public IAutomationObject
    {
    public:
        explicit Object(FakeAutomation &a) : m_a(a) { ++m_a.live; }
        // Runs when the owner drops its pointer, also while an exception unwinds, so "release"
        // shows at which point the object was let go. It writes to the FakeAutomation, which must
        // therefore outlive its objects.
        ~Object() override { --m_a.live; m_a.m_j << "release"; }
        // The journal gets the by-reference argument as it was passed in. It is overwritten only
        // at the end, after both possible failures, so a failed call leaves it untouched.
        void callByName(const QString &method, QString &byRef, const QString &byVal) override
        {
            m_a.m_j << "call:" + method + "(" + byRef + "," + byVal + ")";
            m_a.m_f.check("call");
            if (method != m_a.methodName)
                throw PlatformError("no such method");
            // A text the caller would not have passed itself, so a test can see whether the
            // changed value is used afterwards.
            byRef = QStringLiteral("changed by the component");
        }

    private:
        FakeAutomation &m_a;
    };

    std::unique_ptr<IAutomationObject> createObject(const QString &progId) override
    {
        m_j << "create:" + progId;
        m_f.check("create");
        // Reached only when creation succeeds, so a failed one neither raises "live" nor leaves a
        // "release".
        return std::make_unique<Object>(*this);
    }
    QString methodName = QStringLiteral("Notify");
    int live = 0;

private:
    Journal &m_j;
    Failures &m_f;
};

class FakeMessageBox : public IMessageBox
{
public:
    FakeMessageBox(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void msgBox(const QString &prompt, const QString &title) override
    {
        m_f.check("msgBox");
        m_j << "msgBox:" + prompt + "|" + title;
    }

private:
    Journal &m_j;
    Failures &m_f;
};

class FakeShell : public IShell
{
public:
    FakeShell(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void shellExecute(WindowHandle owner, const QString &op, const QString &file, const QString &params,
                      const QString &dir, int show) override
    {
        m_f.check("shell");
        // A null string is written as "<null>" and an empty one as nothing, because the two differ
        // for the caller. A call without parameters and folder might read
        // "shell:4711|open|page|<null>|<null>|1".
        m_j << QStringLiteral("shell:%1|%2|%3|%4|%5|%6")
                   .arg(owner, 0, 16)
                   .arg(op, file, params.isNull() ? "<null>" : params, dir.isNull() ? "<null>" : dir)
                   .arg(show);
    }

private:
    Journal &m_j;
    Failures &m_f;
};

// One window's worth of fakes, wired into a frmSet.
struct FakeWindow
{
    // The journal and the switches come first because members are built in the order of
    // declaration and the fakes below bind references to these two.
    Journal journal;
    Failures failures;
    FakeForm form{journal, failures};
    FakeFrame frame{failures};
    FakeImageArray images;
    FakeBrowserPane pane{journal, failures};
    FakeApplication app{journal, failures};
    FakeAutomation automation{journal, failures};
    FakeMessageBox messageBox{journal, failures};
    FakeShell shell{journal, failures};
    FakePictureLoader pictures{journal, failures};
    // A fixed code page keeps results independent of the machine's locale.
    AnsiCodePage codePage{"UTF-8"};
    // Declared last: it receives references to the other members, so it has to be built after them
    // and is destroyed before them.
    frmSet window{FrmSetPlatform{form, frame, images, pane, app, automation, messageBox, shell, pictures, codePage}};
};

} // namespace kv::fakes

namespace kv {
// Lets tests reach the loader that nothing in the program calls.
struct FrmSetTestAccess
{
    // Static and given the window to act on, so a test can pass FakeWindow::window and then look
    // at the images and the journal.
    static void LoadButtonConfig(frmSet &w) { w.LoadButtonConfig(); }
};
} // namespace kv
