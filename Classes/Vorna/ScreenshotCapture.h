#pragma once

// Saving the rendered frame as a PNG file. A request names the file and a supersize factor; at the end
// of the frame the shell, with the frame's colour buffer bound for reading, asks whether one is pending
// and lets CaptureScreenshot perform it. A factor below 2 reads the render manager's window rectangle
// once. A factor N of 2 or more renders the cameras N x N times, each time with the projections moved by
// a fraction of a pixel, and interleaves the renders into one image N times as wide and as high: result
// pixel (c N + i, r N + m) is pixel (c, r) of the render with column offset i and row offset m. Camera
// projections and viewports, texture mip biases and the anisotropic limits are restored afterwards.
// The image is converted to RGB24, encoded and written on a writer thread; shutdown waits for it.
// Main thread, except the writer.

#include <string>

// Stores the one pending request; a later request replaces it.
void RequestScreenshot(const std::string& fileName, int superSize);
bool HasPendingScreenshot();
// Performs the pending request, which is cleared whether or not the capture succeeds.
void CaptureScreenshot();
// Waits until the writer has written its file (or failed to).
void WaitForScreenshotWriter();
