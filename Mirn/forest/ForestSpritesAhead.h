#pragma once

#include "forest/ForestRenderer.h"

#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_set>

class QObject;

namespace mirn {

// Makes on the tile workers the wash and whole-stroke pictures a view will lay and the shared sprite
// caches lack, so that the frame that first lays them only blends them. What the workers made is filed
// in the shared caches by `collect`, on the main thread. Used from the main thread.
class ForestSpritesAhead {
public:
    ForestSpritesAhead();
    ~ForestSpritesAhead();
    ForestSpritesAhead(const ForestSpritesAhead&) = delete;
    ForestSpritesAhead& operator=(const ForestSpritesAhead&) = delete;

    // Hands the pictures `ops` lay, once whole, through `toDevice` (the painter's device transform,
    // which neither turns nor stretches) to the workers. Returns the batch's ticket for `isFiled`, or
    // 0 when the caches hold them all already.
    std::uint64_t ask(const ForestRenderer::VisibleOps& ops, const QTransform& toDevice, bool dark, int seasonDay,
                      const std::set<std::uint64_t>& todaySessionKeys, bool antialiased = true);
    // Files what the workers have made in the shared caches; true when any came.
    bool collect();
    // Whether the batch of `ticket` is in the shared caches (or was dropped): a frame laying its
    // pictures then only blends them.
    bool isFiled(std::uint64_t ticket) const { return ticket == 0 || !m_pending.contains(ticket); }
    // Whether pictures asked for are not filed yet.
    bool isMaking() const { return m_asked > 0; }
    // Work asked for and not begun is dropped (a new plate or look).
    void forget();
    // Called on the main thread, once per batch, when the workers have made pictures for `collect`.
    void setOnMade(std::function<void()> handler) { m_onMade = std::move(handler); }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_context;
    std::function<void()> m_onMade;
    int m_asked = 0;
    std::uint64_t m_lastTicket = 0;
    // Tickets asked and not filed yet.
    std::unordered_set<std::uint64_t> m_pending;
};

}  // namespace mirn
