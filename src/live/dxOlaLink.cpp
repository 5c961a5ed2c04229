#include "dxOlaLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <ola/Callback.h>
#include <ola/DmxBuffer.h>
#include <ola/client/ClientWrapper.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>

namespace {

constexpr uint16_t kOladPort = 9010;

std::string Unreachable(const std::string& reason) {
    return std::string("cannot reach olad at ") + kOladAddress + ": " + reason;
}

// strerror's text with a small first letter, to follow a colon.
std::string Reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) {
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// A write to the socket of an olad that has gone raises SIGPIPE, which would
// end the program; ignored, the write fails and the loss is reported.
void IgnoreBrokenPipe() {
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

}  // namespace

bool dxProbeOlad(std::string& error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Unreachable(Reason(errno));
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kOladPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int reason = errno;
    close(fd);
    if (!connected) {
        error = Unreachable(Reason(reason));
    }
    return connected;
}

struct dxOlaSender::Impl {
    // The client wrapper rather than OLA's streaming client: it turns
    // Nagle's algorithm off, which would hold a frame back for up to 40 ms
    // behind the one before it.
    Impl() : wrapper(false) {}
    void OnClosed() { lost = true; }

    ola::client::OlaClientWrapper wrapper;
    ola::DmxBuffer buffer;
    bool lost = false;
};

dxOlaSender::dxOlaSender() : m_impl(std::make_unique<Impl>()) {}
dxOlaSender::~dxOlaSender() = default;

bool dxOlaSender::Connect(std::string& error) {
    IgnoreBrokenPipe();
    if (!dxProbeOlad(error)) {
        return false;
    }
    if (!m_impl->wrapper.Setup()) {
        error = Unreachable("the connection failed");
        return false;
    }
    m_impl->wrapper.SetCloseCallback(ola::NewCallback(m_impl.get(), &Impl::OnClosed));
    return true;
}

bool dxOlaSender::Send(uint32_t olaUniverse, const uint8_t* levels, uint32_t count,
                       std::string& error) {
    if (!m_impl->lost) {
        m_impl->buffer.Set(levels, count);
        // Without a callback the frame is streamed: olad sends no answer.
        m_impl->wrapper.GetClient()->SendDMX(olaUniverse, m_impl->buffer,
                                             ola::client::SendDMXArgs());
    }
    if (m_impl->lost) {
        error = std::string("lost the connection to olad at ") + kOladAddress;
        return false;
    }
    return true;
}

bool dxOlaSender::Flush(std::string& error) {
    // A look at the socket without waiting, once a moment's frames are out
    // rather than around each of them: a closed one runs OnClosed.
    m_impl->wrapper.GetSelectServer()->RunOnce(ola::TimeInterval(0, 0));
    if (m_impl->lost) {
        error = std::string("lost the connection to olad at ") + kOladAddress;
        return false;
    }
    return true;
}

struct dxOlaReceiver::Impl {
    Impl() : wrapper(false) {}

    void OnFrame(const ola::client::DMXMetadata& metadata, const ola::DmxBuffer& data) {
        if (handler) {
            handler(metadata.universe, data.GetRaw(), data.Size());
        }
    }
    void OnClosed() {
        lost = true;
        wrapper.GetSelectServer()->Terminate();
    }
    void OnRegistered(const ola::client::Result& result) {
        registerError = result.Success() ? std::string() : result.Error();
        answered = true;
    }

    ola::client::OlaClientWrapper wrapper;
    FrameHandler handler;
    std::atomic<bool> quit{false};
    std::atomic<bool> lost{false};
    bool answered = false;
    std::string registerError;
};

dxOlaReceiver::dxOlaReceiver() : m_impl(std::make_unique<Impl>()) {}
dxOlaReceiver::~dxOlaReceiver() = default;

bool dxOlaReceiver::Connect(FrameHandler handler, std::string& error) {
    IgnoreBrokenPipe();
    if (!dxProbeOlad(error)) {
        return false;
    }
    if (!m_impl->wrapper.Setup()) {
        error = Unreachable("the connection failed");
        return false;
    }
    m_impl->handler = std::move(handler);
    m_impl->wrapper.SetCloseCallback(ola::NewCallback(m_impl.get(), &Impl::OnClosed));
    m_impl->wrapper.GetClient()->SetDMXCallback(ola::NewCallback(m_impl.get(), &Impl::OnFrame));
    return true;
}

bool dxOlaReceiver::Register(uint32_t olaUniverse, std::string& error) {
    m_impl->answered = false;
    m_impl->wrapper.GetClient()->RegisterUniverse(
        olaUniverse, ola::client::REGISTER,
        ola::NewSingleCallback(m_impl.get(), &Impl::OnRegistered));
    ola::io::SelectServer& server = *m_impl->wrapper.GetSelectServer();
    // olad answers at once; 5 s covers a heavily loaded machine.
    for (int wait = 0; wait < 50 && !m_impl->answered && !m_impl->lost; ++wait) {
        server.RunOnce(ola::TimeInterval(0, 100000));
    }
    if (m_impl->lost) {
        error = std::string("lost the connection to olad at ") + kOladAddress;
        return false;
    }
    if (!m_impl->answered) {
        error = "olad did not answer the registration for universe " + std::to_string(olaUniverse);
        return false;
    }
    if (!m_impl->registerError.empty()) {
        error =
            "olad refused universe " + std::to_string(olaUniverse) + ": " + m_impl->registerError;
        return false;
    }
    return true;
}

bool dxOlaReceiver::Run(std::string& error) {
    ola::io::SelectServer& server = *m_impl->wrapper.GetSelectServer();
    // Short rounds, so that a Quit that came before the loop is seen too.
    while (!m_impl->quit && !m_impl->lost) {
        server.RunOnce(ola::TimeInterval(0, 100000));
    }
    if (m_impl->lost) {
        error = std::string("lost the connection to olad at ") + kOladAddress;
        return false;
    }
    return true;
}

void dxOlaReceiver::Quit() {
    // Seen by Run within one round; the select server itself is left to its
    // own thread.
    m_impl->quit = true;
}
