/*
 * Ties the settings of each module to the code that stores and applies them. Serialization enters
 * through the SerializeTraits specialisations, which forward to the module's Transfer; Evaluate
 * then reads the settings without changing them. The colour array belongs to the caller and has to
 * be filled before Evaluate, because its old values are factors of the result.
 */
#pragma once

// The two modules that tint the render colours of particles: over their lifetime and by their speed.
// Both multiply a render colour array that the renderer filled from the particles' own colours.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>

class ColorModule : public ParticleSystemModule
{
public:
    // Added to a particle's seed before drawing. The value differs from the speed module's, so the
    // two modules draw from different seeds for the same particle. Changing it changes the random
    // tint of existing effects.
    enum : uint32_t { kRandomSeedOffset = 1494990940u };

    MinMaxGradient gradient;

    static const char* GetTypeString() { return "ColorModule"; }

    // Multiplies renderColors of particles [from, to).
    void Evaluate(const ParticleArrays& particles, ColorRGBA32* renderColors, size_t from, size_t to) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
    }
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    enum : uint32_t { kRandomSeedOffset = 1089181156u };

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f}; // speeds mapped to gradient times 0 and 1

    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    void Evaluate(const ParticleArrays& particles, ColorRGBA32* renderColors, size_t from, size_t to) const;
    // Evaluate does not check the range itself, so a changed range should pass through here first.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The calls below set the order in which the fields are transferred, so data stored in
        // sequence depends on it.
        TransferEnabled(transfer);
        transfer.Transfer(gradient, "gradient");
        SerializedVector<Vector2f> rangeField{range};
        transfer.Transfer(rangeField, "range");
    }
};

// Lets generic serialization code handle the module as a record by passing it on to the member
// Transfer.
template<>
struct SerializeTraits<ColorModule>
{
    static const char* GetTypeString() { return "ColorModule"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(ColorModule& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<>
struct SerializeTraits<ColorBySpeedModule>
{
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(ColorBySpeedModule& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
