#pragma once

// Everything of the PKI library in one include.
#include "pki/authority.h"
#include "pki/client_certificate.h"
#include "pki/device_request.h"
#include "pki/keys.h"
