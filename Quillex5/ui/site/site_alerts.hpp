#pragma once

// The two alerts of a site publication: the question about a server the core does not know yet (a new SSH
// host key, a certificate the system refuses), answered true only by its first button; and the end of a
// publication whose site sheet is closed, with the place to open. Each shows as a sheet on the active window
// when there is one, else application-modal.

namespace quillex::app {

class SitePublication;

// Gives the publication its alerts; calling it again changes nothing.
void use_site_alerts(SitePublication& publication);

}  // namespace quillex::app
