// The connection to olad, the Open Lighting Architecture's daemon, on its
// fixed client port on the loopback address. The only code that includes the
// OLA client library's headers; nothing here starts olad.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dxFrameOutput.h"

// Where olad listens, as messages name it.
constexpr const char* kOladAddress = "127.0.0.1:9010";

// Tries a plain connection to olad: true when it answers, otherwise false
// with "cannot reach olad at 127.0.0.1:9010: connection refused" (the
// system's reason) in `error`.
bool dxProbeOlad(std::string& error);

// Sends a universe's levels to olad.
class dxOlaSender : public dxFrameOutput {
public:
    dxOlaSender();
    ~dxOlaSender() override;
    dxOlaSender(const dxOlaSender&) = delete;
    dxOlaSender& operator=(const dxOlaSender&) = delete;

    bool Connect(std::string& error);
    // Each frame leaves at once; Flush, after a moment's frames, checks the
    // connection. False, with the reason, once olad has gone.
    bool Send(uint32_t olaUniverse, const uint8_t* levels, uint32_t count,
              std::string& error) override;
    bool Flush(std::string& error) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Receives the frames olad delivers for some universes. Connect and Register
// run on the caller's thread; Run then delivers on the thread that calls it
// until Quit (from any thread) or until olad goes.
class dxOlaReceiver {
public:
    // olaUniverse, levels, count: called on the thread in Run.
    using FrameHandler = std::function<void(uint32_t, const uint8_t*, uint32_t)>;

    dxOlaReceiver();
    ~dxOlaReceiver();
    dxOlaReceiver(const dxOlaReceiver&) = delete;
    dxOlaReceiver& operator=(const dxOlaReceiver&) = delete;

    bool Connect(FrameHandler handler, std::string& error);
    // Registers for the universe and waits for olad's answer.
    bool Register(uint32_t olaUniverse, std::string& error);
    // Delivers frames until Quit; false with the reason when olad went.
    bool Run(std::string& error);
    void Quit();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
