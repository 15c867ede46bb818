/*
 * Factories for the command-line modules, each returning a new ICliModule owned by the caller.
 */
#pragma once
#include "cli/CliModule.h"

#include <memory>

namespace pictavo::cli {

std::unique_ptr<ICliModule> MakePdf2ImageModule();
std::unique_ptr<ICliModule> MakeCompressPdfModule();
std::unique_ptr<ICliModule> MakeImage2PdfModule();
std::unique_ptr<ICliModule> MakeCompressImageModule();

} // namespace pictavo::cli
