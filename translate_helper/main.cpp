// SPDX-License-Identifier: MIT
// qrv-translate: reads one JSON request on standard input, writes one JSON
// response on standard output.
int main()
{
    return 0;
}
