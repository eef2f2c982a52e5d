#pragma once

#include "Runtime/Player/Loading/AsyncOperation.h"

// The operation behind a managed AssetBundleCreateRequest: it ends with the bundle it made (an
// instance ID, 0 for none) and carries the switch that lets a load skip the compatibility checks.
class AssetBundleCreateRequest : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    void Perform() override {}

    // The load has ended with the bundle of the instance ID (0 when it failed).
    void Complete(int bundleInstanceID)
    {
        m_BundleInstanceID = bundleInstanceID;
        m_Done = true;
    }
    int GetAssetBundleInstanceID() const { return m_BundleInstanceID; }

    bool GetCompatibilityChecks() const { return m_CompatibilityChecks; }
    void DisableCompatibilityChecks() { m_CompatibilityChecks = false; }

private:
    int m_BundleInstanceID = 0;
    bool m_CompatibilityChecks = true;
    bool m_Done = false;
};
