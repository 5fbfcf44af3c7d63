// Each object is a string naming its kind, so a call given the wrong object fails loudly.
#include "fakes/fake_front_buffer.h"

#include "forms/failure.h"

namespace fakes {

// The name is recorded before the failure is thrown, so calls also lists the calls that failed.
// The overrides start with this, so a failing call hands out no object and records no arguments.
void FakeFrontBuffer::call(const std::string& name) {
    calls.push_back(name);
    if (failing.count(name)) throw forms::Failure(name + " failed");
}

// Only a weak reference is kept: the caller owns the object, and the fake never prolongs its life.
FakeFrontBuffer::Object FakeFrontBuffer::make(const std::string& kind) {
    auto object = std::make_shared<std::string>(kind);
    handedOut_.push_back(object);
    return object;
}

// The pointer is read as a std::string, so only objects from make may be passed. Null is tested
// first and fails like a wrong kind.
void FakeFrontBuffer::expect(const Object& object, const std::string& kind) const {
    if (!object || *static_cast<const std::string*>(object.get()) != kind) {
        throw forms::Failure("not a " + kind);
    }
}

// An object counts as live while any copy of its pointer remains. Expired entries stay in the list
// and add nothing.
int FakeFrontBuffer::liveObjects() const {
    int live = 0;
    for (const auto& object : handedOut_) live += object.expired() ? 0 : 1;
    return live;
}

FakeFrontBuffer::Object FakeFrontBuffer::createRoot() {
    call("createRoot");
    return make("root");
}

FakeFrontBuffer::Object FakeFrontBuffer::direct3DCreate(const Object& root) {
    call("direct3DCreate");
    expect(root, "root");
    return make("direct3D");
}

// Answers from the same mode field as displayMode, so the two differ only if the test changes mode
// between the calls.
capture::DisplayMode FakeFrontBuffer::adapterDisplayMode(const Object& direct3D) {
    call("adapterDisplayMode");
    expect(direct3D, "direct3D");
    return mode;
}

FakeFrontBuffer::Object FakeFrontBuffer::createDevice(const Object& direct3D,
                                                      forms::NativeHandle window,
                                                      std::uint32_t flags,
                                                      const capture::PresentParameters& given) {
    call("createDevice");
    expect(direct3D, "direct3D");
    // Stored only after the object check, so a call with the wrong object leaves the values of the
    // last good one.
    focusWindow = window;
    behaviourFlags = flags;
    present = given;
    return make("device");
}

capture::DisplayMode FakeFrontBuffer::displayMode(const Object& device) {
    call("displayMode");
    expect(device, "device");
    return mode;
}

// The size comes from the arguments and not from mode. Each pixel is computed from its position,
// so a shifted or swapped copy shows up: (2, 3) gives 0x800000 | 65 = 0x800041.
void FakeFrontBuffer::readFrontBuffer(const Object& device, std::uint32_t width,
                                      std::uint32_t height, capture::Picture& picture) {
    call("readFrontBuffer");
    expect(device, "device");
    picture.resize(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, pixelAt(x, y));
    }
}

void FakeFrontBuffer::render(const Object& device, std::uint32_t clearColor) {
    call("render");
    expect(device, "device");
    // Gets an entry only for a render that succeeded, while calls counts the failed ones too.
    clearColors.push_back(clearColor);
}

}  // namespace fakes
