/* The headset's audio configuration library as a C seam: the five calls the program makes.
   Every call returns a 32-bit integer, 0 for success. Flow 0 is playback, 1 capture. A get
   leaves its result as NUL-terminated 8-bit decimal text at the start of the value buffer; a
   set takes its value from the buffer's first four bytes (a 32-bit integer or float). Property
   names are UTF-16, NUL-terminated. A shared library that offers these names (plus, optionally,
   RegisterCallbackFunction, ConfLibUnInit, ShowAsioPanel, PlayTestSound, StopTestSound and
   CloseTestSound, which are never called) can stand in for the built-in backends. */
#ifndef QUORIX_AUDIO_CONF_LIB_H
#define QUORIX_AUDIO_CONF_LIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Four integers as the library fills them: an id passed back unread, the device type, a
   second id passed back unread, and a state (1 = usable). Passed by value (16 bytes). */
typedef struct QuorixAudioDevice {
    int32_t id;
    int32_t type;
    int32_t id2;
    int32_t state;
} QuorixAudioDevice;

typedef int32_t (*QuorixConfLibInitFn)(void);
typedef int32_t (*QuorixCreateDeviceListFn)(void);
typedef int32_t (*QuorixGetDeviceCountFn)(int32_t flow, int32_t* count);
typedef int32_t (*QuorixGetDeviceByIdFn)(int32_t flow, int32_t index, QuorixAudioDevice* record);
/* direction 0 get, 1 set; extra may be null. */
typedef int32_t (*QuorixPropertyControlFn)(QuorixAudioDevice device, const uint16_t* property, void* value,
                                           void* extra, int32_t direction);

#ifdef __cplusplus
}
#endif

#endif
