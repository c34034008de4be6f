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
    areas_.clear();
    connections_.clear();
}

int Registry::resolveConnection(int number) const { return number == 0 ? currentConnection_ : number; }

st_mysql* Registry::connection(int number) const
{
    const int resolved = resolveConnection(number);
    return isTaken(connections_, resolved) ? connections_[resolved - 1].get() : nullptr;
}

Registry::Session* Registry::session(int number)
{
    const int resolved = resolveConnection(number);
    return isTaken(connections_, resolved) ? &sessions_[resolved - 1] : nullptr;
}

int Registry::addConnection(ConnectionHandle handle, bounded::Login login)
{
    const std::size_t slot = freeSlot(connections_);
    connections_[slot] = std::move(handle);
    sessions_.resize(connections_.size());
    sessions_[slot] = Session{std::move(login), false};
    currentConnection_ = static_cast<int>(slot) + 1;
    return currentConnection_;
}

bool Registry::closeConnection(int number)
{
    const int resolved = resolveConnection(number);
    if (!isTaken(connections_, resolved) || hasAreaOn(resolved))
        return false;
    connections_[resolved - 1].reset();
    sessions_[resolved - 1] = Session{};
    if (currentConnection_ == resolved)
        currentConnection_ = 0;
    return true;
}

int Registry::addArea(std::unique_ptr<WorkArea> area)
{
    const std::size_t slot = freeSlot(areas_);
    areas_[slot] = std::move(area);
    areaSerials_.resize(areas_.size());
    areaSerials_[slot] = ++lastSerial_;
    currentArea_ = static_cast<int>(slot) + 1;
    return currentArea_;
}

WorkArea* Registry::area(int number) const { return isTaken(areas_, number) ? areas_[number - 1].get() : nullptr; }

std::uint64_t Registry::areaSerial(int number) const { return isTaken(areas_, number) ? areaSerials_[number - 1] : 0; }

int Registry::areaOfAlias(std::string_view alias) const
{
    for (std::size_t i = 0; i < areas_.size(); ++i)
        if (areas_[i] && sameName(areas_[i]->alias(), alias))
            return static_cast<int>(i) + 1;
    return 0;
}

bool Registry::hasAreaOn(int connection) const
{
    for (const auto& area : areas_)
        if (area && area->connection() == connection)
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
    areas_[number - 1].reset();
    if (currentArea_ == number)
        currentArea_ = 0;
    return true;
}

int Registry::closeAllAreas()
{
    int closed = 0;
    for (auto& area : areas_)
        if (area) {
            area.reset();
            ++closed;
        }
    currentArea_ = 0;
    return closed;
}

} // namespace kiv::sqltab
