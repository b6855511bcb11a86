#pragma once
// Faults of the file system a test puts on its own process: a file size limit (a full
// disk) and a thread that root's permission override does not cover (a read-only folder
// refuses it).

#include <csignal>
#include <cstring>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root passes every permission check.  While this lives the calling thread does not, so
// a read-only folder refuses it as it refuses anyone.
class ThreadWithoutOverride {
public:
    ThreadWithoutOverride()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2];
        std::memcpy(lowered, saved_, sizeof saved_);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ThreadWithoutOverride() { restore(); }
    void restore()
    {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
        lowered_ = false;
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
};

// The process's file size limit while it lives, with the signal of an exceeded limit
// ignored so that the write fails instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    void lift()
    {
        if (!active_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
        active_ = false;
    }

private:
    rlimit before_{};
    void (*handler_)(int) = nullptr;
    bool active_ = false;
};

