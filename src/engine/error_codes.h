// Engine error codes by name. Codes 1 to 36 are the C library's errno values and are raised as
// such; the rest are the engine's own. Every code listed here has a text in error_texts.cc.
#pragma once

#include <cstdint>

namespace kly::engine {

// Errors, memory and exact file I/O.
inline constexpr uint16_t kErrInternal = 0x1000;      // an internal check failed
inline constexpr uint16_t kErrShortRead = 0x1001;     // end of file before the count
inline constexpr uint16_t kErrNoMemory = 0x1008;      // heap exhausted or count x size overflow
inline constexpr uint16_t kErrResize = 0x1009;        // a block cannot be resized
inline constexpr uint16_t kErrTooManyFrames = 0x100C; // a 59th error frame
inline constexpr uint16_t kErrLockViolation = 0x100D; // region locked by another program

// Field values.
inline constexpr uint16_t kErrNoTable = 0x12C1;
inline constexpr uint16_t kErrNoField = 0x12C2;
inline constexpr uint16_t kErrFieldType = 0x12C3;
inline constexpr uint16_t kErrBadFieldType = 0x12C4;

// Tables, indexes and locks.
inline constexpr uint16_t kErrNoTerminator = 0x3001;    // 12289: no 0x0D after the descriptors
inline constexpr uint16_t kErrNoMemo = 0x3003;          // 12291: the table has no memo file
inline constexpr uint16_t kErrBadOrigin = 0x3004;       // 12292
inline constexpr uint16_t kErrBeforeStart = 0x3005;     // 12293
inline constexpr uint16_t kErrNoFreeSlot = 0x3006;      // 12294
inline constexpr uint16_t kErrSlotTaken = 0x3007;       // 12295
inline constexpr uint16_t kErrNoIndex = 0x3008;         // 12296
inline constexpr uint16_t kErrBadIndex = 0x3009;        // 12297
inline constexpr uint16_t kErrKeyNotFound = 0x300B;     // 12299
inline constexpr uint16_t kErrOldKeys = 0x300C;         // 12300
inline constexpr uint16_t kErrKeyTooLong = 0x300D;      // 12301
inline constexpr uint16_t kErrNotTable = 0x300E;        // 12302: version byte
inline constexpr uint16_t kErrKeyLength = 0x300F;       // 12303
inline constexpr uint16_t kErrFieldTypeLetter = 0x3010; // 12304
inline constexpr uint16_t kErrFieldName = 0x3011;       // 12305
inline constexpr uint16_t kErrDuplicateField = 0x3012;  // 12306
inline constexpr uint16_t kErrFieldWidth = 0x3013;      // 12307
inline constexpr uint16_t kErrFieldDecimals = 0x3014;   // 12308
inline constexpr uint16_t kErrBadHeader = 0x3015;       // 12309: header or record length unusable
inline constexpr uint16_t kErrOpenMode = 0x3016;        // 12310
inline constexpr uint16_t kErrNotLocked = 0x3017;       // 12311
inline constexpr uint16_t kErrLockHandle = 0x3018;      // 12312
inline constexpr uint16_t kErrLockFailed = 0x3019;      // 12313
inline constexpr uint16_t kErrNumericWidth = 0x301A;    // 12314: numeric field too wide to read

}  // namespace kly::engine
