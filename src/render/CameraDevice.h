#pragma once
// The calls the camera makes on the render device. The render device installs
// its own functions once it exists (SetCameraDeviceLink); until then, or with
// null installed, the camera keeps its own 640 x 480 viewport, takes the back
// buffer to be the viewport, and sends nothing.

#include <cstdint>

struct D3DVIEWPORT9;
struct _MATRIX;

struct CameraDeviceLink
{
    // 1 when the Direct3D device exists.
    int32_t (*DeviceExists)();
    // The device's current viewport record.
    const D3DVIEWPORT9* (*GetViewport)();
    void (*GetBackBufferSize)(float* width, float* height);
    // The device's cached transform setters.
    void (*SetProjectionMatrix)(const _MATRIX* matrix);
    void (*SetViewMatrix)(const _MATRIX* matrix);
    void (*SetWorldMatrix)(const _MATRIX* matrix);
    // Straight to the Direct3D device, leaving the cache as it was.
    void (*SetDeviceProjection)(const _MATRIX* matrix);
    void (*SetDeviceView)(const _MATRIX* matrix);
    void (*SetDeviceWorld)(const _MATRIX* matrix);
};

void SetCameraDeviceLink(const CameraDeviceLink* link);
const CameraDeviceLink* GetCameraDeviceLink();

// Installs the link to the published render device (g_pRenderDevice and its
// Direct3D device, looked up at each call, so it stays valid across device
// creation, loss and teardown). The render device calls it when it is made.
void InstallCameraDeviceLink();
