/* Places the registration table right after .data.rel.ro, inside the part of
   the data segment that the loader makes read-only once relocated (GNU_RELRO).
   Augments the default script (INSERT); needs GNU ld (ld.bfd). */
SECTIONS
{
  qelom : { KEEP(*(qelom)) }
}
INSERT AFTER .data.rel.ro;
