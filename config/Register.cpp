#include "config/Register.h"

vk::register_t emptyRegister()
{
    vk::register_t r{};
    r.type = -1;
    r.timeStamp = 0;
    for (double& c : r.channel)
        c = 0.0;
    r.seconds = 0.0;
    return r;
}

bool registerIsEmpty(const vk::register_t& sample)
{
    for (double c : sample.channel)
        if (!(c == 0.0))
            return false;
    return true;
}
