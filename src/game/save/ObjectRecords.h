#pragma once
// A high-level object's record in a saved game: a common part of 96 bytes
// (id, type, side, flags, zone links, where its instance stands), then the
// part of its type (a unit's 180 bytes, then a soldier's 292 or a vehicle's
// 244; an item's 20, a weapon's 48, a door's 20, a corpse's 24; a feature's or
// structure's health). Object ids and instance numbers stand for pointers.

#include <cstddef>
#include <cstdint>

class CHLO;

// The object types a saved game holds, in the order their records are
// written, each with its count's slot in the header (offset 12 + 2 x slot).
struct SavedObjectType
{
    uint32_t type;
    int32_t countSlot;
    const char* name; // what the messages call one, "soldier"
};
extern const SavedObjectType SAVED_OBJECT_TYPES[8];

// The record's size for an object type; 0 for the types that write none.
uint32_t ObjectRecordSize(uint32_t type);
// The object's record at the cursor; the cursor after it.
uint8_t* WriteObjectRecord(CHLO* object, uint8_t* cursor);
// Whether a record of the type may be restored: it names an object of that
// type that the level has, every number in it a number of sensible size,
// every state and index in its field's range. The cursor after it; null when
// it does not fit before the end, or (with why filled) when a value is out of
// range, the record is of another type or its object is not the level's.
const uint8_t* CheckObjectRecord(const uint8_t* cursor, const uint8_t* end, uint32_t type, char* why,
                                 size_t whySize);
// A record of the type back into the object of its id (a record whose object
// does not exist, or that fails its check, is skipped); the cursor after it,
// null when the record does not fit before the end.
const uint8_t* RestoreObjectRecord(const uint8_t* cursor, const uint8_t* end, uint32_t type);
