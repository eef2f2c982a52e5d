#pragma once

// The engine's short version text, fixed at build time: sent with every web request and in the
// hardware survey.
constexpr const char* kVornaVersion = "1.0.0f1";
