/*
 * Sets the calling thread's name through pthread_setname_np, cut to 15 characters so an overlong
 * name does not make the call fail.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorix {

void NameThisThread(const char* name) {
    if (!name) return;
    const std::string shortName(name, std::min<size_t>(std::strlen(name), 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace quorix
