#pragma once


namespace mirn {

enum class FoundationModelUnavailableReason { deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady, unknown };

// Whether the on-device language model can be used, and if not, why.
struct FoundationModelStatus {
    enum class Kind { unavailable, active };

    Kind kind = Kind::unavailable;
    FoundationModelUnavailableReason reason = FoundationModelUnavailableReason::unknown;  // when unavailable

    static FoundationModelStatus active() { return {Kind::active, FoundationModelUnavailableReason::unknown}; }
    static FoundationModelStatus unavailable(FoundationModelUnavailableReason reason) { return {Kind::unavailable, reason}; }

    bool isActive() const { return kind == Kind::active; }

    bool operator==(const FoundationModelStatus& other) const
    {
        return kind == other.kind && (kind == Kind::active || reason == other.reason);
    }

    // No on-device language model ships for this platform, so the status never leaves this value.
    static FoundationModelStatus current() { return unavailable(FoundationModelUnavailableReason::deviceNotEligible); }
};

}  // namespace mirn
