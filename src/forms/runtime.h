// Everything the feature code needs from the platform besides forms: screen and
// application facts, and general services. Each back end implements it once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/types.h"

namespace forms {

class Form;
class FormPeer;

struct Version {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// A program to start without waiting: the program and its arguments, never a shell line.
struct ProgramStart {
    std::string program;
    std::vector<std::string> arguments;
    WindowStyle style = WindowStyle::Normal;
};

using TimerId = std::uint64_t;

class Runtime {
public:
    virtual ~Runtime() = default;

    // Forms
    virtual std::unique_ptr<FormPeer> createPeer(Form& form) = 0;

    // Screen facts
    virtual double screenWidthTwips() const = 0;
    virtual double screenHeightTwips() const = 0;
    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
    virtual MousePointer mousePointer() const = 0;
    virtual void setMousePointer(MousePointer pointer) = 0;
    virtual Form* activeForm() const = 0;

    // Application facts
    virtual std::string appFolder() const = 0;     // without a trailing separator
    virtual std::string exeBaseName() const = 0;   // without folder and extension
    virtual Version version() const = 0;
    virtual std::string fileDescription() const = 0;
    virtual char pathSeparator() const = 0;
    // The program that opens a folder, a document or an address with the desktop's choice.
    virtual std::string shellOpener() const = 0;
    // The picture viewer offered before the user chooses one.
    virtual std::string defaultViewer() const = 0;
    // The application's icon, for forms and dialogs; 0 for none.
    virtual NativeHandle appIcon() const = 0;

    // Services; each raises a Failure when it cannot do its work.
    virtual void startProgram(const ProgramStart& start) = 0;
    virtual void messageBox(const std::string& text, MessageIcon icon) = 0;
    virtual void beep() = 0;
    virtual void doEvents() = 0;
    virtual std::string currentDirectory() const = 0;
    // Whether this user may create files in the folder.
    virtual bool folderWritable(const std::string& folder) const = 0;
    // The user's own pictures folder (without a trailing separator).
    virtual std::string picturesFolder() const = 0;
    // Name of the first entry a listing of path yields under the attribute mask, or "".
    // A path ending in the separator lists that folder, whose first entry is ".".
    virtual std::string firstDirEntry(const std::string& path, int attributeMask) const = 0;
    virtual double monotonicSeconds() const = 0;
    // Runs callback after ms milliseconds on the user-interface thread, once or repeatedly.
    virtual TimerId startTimer(int ms, bool repeating, std::function<void()> callback) = 0;
    virtual void stopTimer(TimerId id) = 0;
    // Runs task soon on the user-interface thread, between events. The one service that
    // may be called from any thread: a worker hands its results back through it.
    virtual void post(std::function<void()> task) = 0;
    // A failure escaped an event handler; the handler ended there.
    virtual void reportFailure(const std::string& what) = 0;
};

}  // namespace forms
