// SPDX-License-Identifier: MIT
// Gives the resource library an object file of its own; the resources
// themselves are compiled in by qt_add_resources.
namespace qrv {
int resourcesAnchor()
{
    return 0;
}
} // namespace qrv
