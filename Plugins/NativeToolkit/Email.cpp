/*
 * Builds a mail record from the caller's texts and hands it to the host's composer, provided the
 * host can send mail; no answer goes to the scripts.
 */
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/DeviceServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <filesystem>
#include <fstream>
#include <iterator>

void sendEmail(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
               const char* attachmentPath)
{
    PrintConsole("**sendEmail**\n");
    if (!host::CanSendMail())
        return;
    host::MailRecord mail;
    // Each address argument becomes a list of one entry; the text is not split at commas.
    mail.to = {StringTools::createNSString(to)};
    mail.cc = {StringTools::createNSString(cc)};
    mail.bcc = {StringTools::createNSString(bcc)};
    mail.subject = StringTools::createNSString(subject);
    mail.body = StringTools::createNSString(body);
    mail.bodyIsHTML = true;
    const std::string path = StringTools::createNSString(attachmentPath);
    if (!path.empty())
    {
        const std::filesystem::path file(path);
        // extension() keeps the leading dot, which the MIME type must not have: "/tmp/shot.png"
        // gives "image/png" and the file name "shot.png". The type follows the name, not the
        // file's content.
        std::string extension = file.extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        mail.attachmentMimeType = "image/" + extension;
        mail.attachmentFileName = file.filename().string();
        // A file that cannot be read is attached empty, as the platform attaches no data for it.
        std::ifstream input(path, std::ios::binary);
        mail.attachment.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    }
    host::ComposeMail(std::move(mail));
    PrintConsole("**dismissEmailWindow**\n");
}
