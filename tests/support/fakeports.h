// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test doubles of the ports. Each records what the logic asked of it in one shared
// journal (so tests can check the order of effects across pieces) and can be told to fail.

#include "core/panelcontroller.h"
#include "core/platformerror.h"
#include "core/ports.h"
#include "core/coretexts.h"
#include "settings/ansicodepage.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <memory>

namespace kv::fakes {

using Journal = QStringList;

// A named switch that makes one kind of platform call fail.
struct Failures
{
    QSet<QString> failing;
    void check(const QString &what) const
    {
        if (failing.contains(what))
            throw PlatformError(what.toStdString() + " failed");
    }
};

class FakeWindowPart : public WindowPort
{
public:
    FakeWindowPart(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void setTitle(const QString &t) override { m_f.check("title"); m_title = t; m_j << "title:" + t; }
    QString title() const { return m_title; }
    float clientWidth() const override { m_f.check("clientWidth"); return width; }
    float clientHeight() const override { m_f.check("clientHeight"); return height; }
    float width = 890, height = 550;

private:
    Journal &m_j;
    Failures &m_f;
    QString m_title = CoreTexts::storedTitle;
};

class FakeFrame : public ButtonFramePort
{
public:
    explicit FakeFrame(Failures &f) : m_f(f) {}
    float width() const override { m_f.check("frameWidth"); return w; }
    void setHeight(float h) override
    {
        m_f.check("frameHeight");
        if (h < 0)
            throw PlatformError("negative height");
        height = h;
    }
    float w = 111, height = 549;

private:
    Failures &m_f;
};

class FakeBrowserPane : public BrowserPanePort
{
public:
    FakeBrowserPane(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void navigate(const QString &a) override { m_f.check("navigate"); navigations << a; m_j << "navigate:" + a; }
    void setWidth(float v) override
    {
        m_f.check("paneWidth");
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
inline Picture fakePicture(const QString &path)
{
    return Picture(path);
}

class FakePictureLoader : public PictureLoaderPort
{
public:
    FakePictureLoader(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    Picture load(const QString &path) override
    {
        m_f.check("loadPicture");
        m_j << "loadPicture:" + path;
        if (path.isEmpty())
            return {};
        if (!pictures.contains(path))
            throw PlatformError("not a picture");
        return fakePicture(path);
    }
    QSet<QString> pictures; // paths that load as pictures

private:
    Journal &m_j;
    Failures &m_f;
};

class FakePictureButton : public PictureButtonPort
{
public:
    void setPicture(const Picture &p) override { picture = p; }
    QString picturePath() const { return picture.toString(); }
    Picture picture = fakePicture(QStringLiteral("<built-in>"));
};

class FakeButtonColumn : public ButtonColumnPort
{
public:
    FakeButtonColumn()
    {
        for (int i : {1, 2, 3, 4, 5, 6, 10})
            elements[i] = std::make_shared<FakePictureButton>();
    }
    PictureButtonPort &button(int index) override
    {
        if (!elements.contains(index))
            throw PlatformError("no such element");
        return *elements[index];
    }
    QMap<int, std::shared_ptr<FakePictureButton>> elements;
};

class FakeApplication : public ApplicationPort
{
public:
    FakeApplication(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    QString programFolder() const override { m_f.check("programFolder"); return folder; }
    bool anotherInstanceRuns() override
    {
        m_f.check("anotherInstanceRuns");
        m_j << "anotherInstanceRuns";
        return previous;
    }
    [[noreturn]] void end() override { m_j << "end"; ++ends; throw ProgramEnded(); }
    bool hasEnded() const override { return ends > 0; }
    QString folder = QStringLiteral("/opt/kvvelmoria");
    bool previous = false;
    int ends = 0;

private:
    Journal &m_j;
    Failures &m_f;
};

class FakeAutomation : public AutomationPort
{
public:
    FakeAutomation(Journal &j, Failures &f) : m_j(j), m_f(f) {}

    class Object : public AutomationObject
    {
    public:
        explicit Object(FakeAutomation &a) : m_a(a) { ++m_a.live; }
        ~Object() override { --m_a.live; m_a.m_j << "release"; }
        void callByName(const QString &method, QString &inOut, const QString &in) override
        {
            m_a.m_j << "call:" + method + "(" + inOut + "," + in + ")";
            m_a.m_f.check("call");
            if (method != m_a.methodName)
                throw PlatformError("no such method");
            inOut = QStringLiteral("changed by the component");
        }

    private:
        FakeAutomation &m_a;
    };

    std::unique_ptr<AutomationObject> createObject(const QString &className) override
    {
        m_j << "create:" + className;
        m_f.check("create");
        return std::make_unique<Object>(*this);
    }
    QString methodName = QStringLiteral("Notify");
    int live = 0;

private:
    Journal &m_j;
    Failures &m_f;
};

class FakeMessageBox : public MessageBoxPort
{
public:
    FakeMessageBox(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void showNotice(const QString &text, const QString &title) override
    {
        m_f.check("notice");
        m_j << "notice:" + text + "|" + title;
    }

private:
    Journal &m_j;
    Failures &m_f;
};

class FakeDesktopOpener : public DesktopOpenerPort
{
public:
    FakeDesktopOpener(Journal &j, Failures &f) : m_j(j), m_f(f) {}
    void openAddress(const QString &address) override
    {
        m_f.check("desktop");
        m_j << "open:" + address;
    }
    void openFile(const QString &path) override
    {
        m_f.check("desktop");
        m_j << "openFile:" + path;
    }
    void showInFolder(const QString &path) override
    {
        m_f.check("desktop");
        m_j << "showInFolder:" + path;
    }

private:
    Journal &m_j;
    Failures &m_f;
};

// One window's worth of fakes, wired into a PanelController.
struct FakeWindow
{
    Journal journal;
    Failures failures;
    FakeWindowPart window{journal, failures};
    FakeFrame frame{failures};
    FakeButtonColumn buttons;
    FakeBrowserPane pane{journal, failures};
    FakeApplication app{journal, failures};
    FakeAutomation automation{journal, failures};
    FakeMessageBox messageBox{journal, failures};
    FakeDesktopOpener desktop{journal, failures};
    FakePictureLoader pictures{journal, failures};
    AnsiCodePage codePage{"UTF-8"};
    PanelController controller{
        PanelPorts{window, frame, buttons, pane, messageBox, ProgramPorts{app, automation, desktop, pictures, codePage}}};
};

} // namespace kv::fakes

namespace kv {
// Lets tests reach the loader that nothing in the program calls.
struct PanelControllerTestAccess
{
    static void loadButtonConfig(PanelController &c) { c.loadButtonConfig(); }
};
} // namespace kv
