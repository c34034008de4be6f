/*
 * Hands out 1-based numbers for connections and work areas, which live in two lists of slots: a
 * number is the slot's index plus one. Closing empties a slot without erasing it, so the other
 * numbers stay valid and the lowest free one is given out next. Each area records the number of
 * its connection, and a connection with an area on it is not closed. Adding an entry makes it
 * current; closing the current one leaves 0, meaning none.
 */
#include "sqltab/registry.h"

#include "core/text.h"

namespace kiv::sqltab {

namespace {

// The index of the first empty slot, growing the vector when all are taken.
template <typename Slots>
std::size_t freeSlot(Slots& slots)
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!slots[i])
            return i;
    slots.emplace_back();
    return slots.size() - 1;
}

template <typename Slots>
bool isTaken(const Slots& slots, int number)
{
    // The range is checked first, so that 0, a negative number or one past the end is never used
    // as an index.
    return number >= 1 && static_cast<std::size_t>(number) <= slots.size() && slots[number - 1];
}

} // namespace

Registry& Registry::instance()
{
    static Registry registry;
    return registry;
}

Registry::~Registry()
{
    // Areas go before the connections they were opened on, whatever order the members are declared
    // in.
    areas_.clear();
    connections_.clear();
}

int Registry::resolveConnection(int number) const { return number == 0 ? currentConnection_ : number; }

st_mysql* Registry::connection(int number) const
{
    const int resolved = resolveConnection(number);
    return isTaken(connections_, resolved) ? connections_[resolved - 1].handle.get() : nullptr;
}

Registry::Session* Registry::session(int number)
{
    const int resolved = resolveConnection(number);
    // Points into the slot itself: adding a connection may move the slots, and closing this one
    // empties it, so do not keep the pointer across either.
    return isTaken(connections_, resolved) ? &connections_[resolved - 1].session : nullptr;
}

int Registry::addConnection(ConnectionHandle handle, bounded::Login login)
{
    const std::size_t slot = freeSlot(connections_);
    connections_[slot] = ConnectionSlot{std::move(handle), Session{std::move(login), false, {}}};
    currentConnection_ = static_cast<int>(slot) + 1;
    return currentConnection_;
}

bool Registry::closeConnection(int number, ConnectionHandle* closed, Session* session)
{
    const int resolved = resolveConnection(number);
    // Compared by the resolved number, since areas are asked for their connection's real number
    // and 0 would match none.
    if (!isTaken(connections_, resolved) || hasAreaOn(resolved))
        return false;
    ConnectionSlot& slot = connections_[resolved - 1];
    // Both parts are moved out before the slot is overwritten; a handle the caller did not ask for
    // is released by that overwrite.
    if (closed)
        *closed = std::move(slot.handle);
    if (session)
        *session = std::move(slot.session);
    slot = ConnectionSlot{};
    if (currentConnection_ == resolved)
        currentConnection_ = 0;
    return true;
}

int Registry::addArea(std::unique_ptr<MysqlWorkArea> area)
{
    const std::size_t slot = freeSlot(areas_);
    // Numbers are reused but serials are not: when area 1 is closed and another opened, it is area
    // 1 again with a higher serial.
    areas_[slot] = AreaSlot{std::move(area), ++lastSerial_};
    currentArea_ = static_cast<int>(slot) + 1;
    return currentArea_;
}

MysqlWorkArea* Registry::area(int number) const
{
    return isTaken(areas_, number) ? areas_[number - 1].area.get() : nullptr;
}

MysqlWorkArea* Registry::areaAt(const WorkArea* area) const
{
    // The pointer is compared but not dereferenced, so one to an area already closed can be
    // passed.
    for (const AreaSlot& slot : areas_)
        if (slot && slot.area.get() == area)
            return slot.area.get();
    return nullptr;
}

std::uint64_t Registry::areaSerial(int number) const { return isTaken(areas_, number) ? areas_[number - 1].serial : 0; }

int Registry::areaOfAlias(std::string_view alias) const
{
    for (std::size_t i = 0; i < areas_.size(); ++i)
        if (areas_[i] && sameName(areas_[i].area->alias(), alias))
            return static_cast<int>(i) + 1;
    return 0;
}

bool Registry::hasAreaOn(int connection) const
{
    for (const AreaSlot& slot : areas_)
        if (slot && slot.area->connection() == connection)
            return true;
    return false;
}

bool Registry::selectArea(int number)
{
    if (!isTaken(areas_, number))
        return false;
    currentArea_ = number;
    return true;
}

bool Registry::closeArea(int number)
{
    if (!isTaken(areas_, number))
        return false;
    areas_[number - 1] = AreaSlot{};
    if (currentArea_ == number)
        currentArea_ = 0;
    return true;
}

int Registry::closeAllAreas()
{
    int closed = 0;
    for (AreaSlot& slot : areas_)
        if (slot) {
            slot = AreaSlot{};
            ++closed;
        }
    currentArea_ = 0;
    return closed;
}

} // namespace kiv::sqltab
