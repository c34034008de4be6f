#include "catalogue.h"

namespace kiv::catalogue {

namespace {

struct Language {
    std::string_view code;
    Texts texts;
};

// The order of the codes is the order in which they are tried.
constexpr std::array<Language, 12> kLanguages = {{
    {"EN",
     {
         "SQL: Connecting...",
         "Connection Error!",
         "SQL: Processing...",
         "INSERT/UPDATE Column Data Type Error",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "DELETE cTable Param Type Error",
         "DELETE cWhere Param Type Error",
         "UPDATE cTable Param Type Error",
         "UPDATE cWhere Param Type Error",
         "UPDATE aHash Param Type Error",
         "EXEC Undefined Error",
         "SQL ERROR",
         "ShowMessage() Param Type Error",
     }},
    {"ES",
     {
         "SQL: Conectando...",
         "Error de Conexión",
         "SQL: Procesando...",
         "INSERT/UPDATE Tipo de datos en columna inválido",
         "INSERT Tipo parámetro cTabla Inválido",
         "INSERT Error tipo parámetro aHash",
         "DELETE Error tipo parámetro cTabla",
         "DELETE Error tipo parámetro cWhere",
         "UPDATE Error tipo parámetro cTabla",
         "UPDATE Error tipo parámetro cWhere",
         "UPDATE Error tipo parámetro aHash",
         "EXEC Error indefinido",
         "ERROR SQL",
         "ShowMessage() Error tipo parámetro cMessage",
     }},
    {"PT",
     {
         "SQL: Conectando...",
         "Erro de conexão!",
         "SQL: Processando...",
         "Erro de tipo de dados da coluna INSERT/UPDATE",
         "Erro de tipo de parâmetro INSERT cTable",
         "INSERT aHash Param Type Error",
         "DELETE erro de tipo de parâmetro cTable",
         "DELETE cWhere Erro de tipo de parâmetro",
         "ATUALIZAR erro de tipo de parâmetro cTable",
         "ATUALIZAR erro de tipo de parâmetro cWhere",
         "ATUALIZAR erro de tipo de parâmetro aHash",
         "Erro EXEC indefinido",
         "ERRO SQL",
         "ShowMessage() Erro de tipo de parâmetro",
     }},
    {"FR",
     {
         "SQL : Connexion...",
         "Erreur de connexion !",
         "SQL : Traitement...",
         "Erreur de type de données de colonne INSERT/UPDATE",
         "INSÉRER une erreur de type de paramètre cTable",
         "INSÉRER une erreur de type de paramètre aHash",
         "DELETE Erreur de type de paramètre cTable",
         "DELETE cWhere Erreur de type de paramètre",
         "UPDATE Erreur de type de paramètre cTable",
         "MISE À JOUR cWhere Erreur de type de paramètre",
         "MISE À JOUR d'une erreur de type de paramètre aHash",
         "Erreur EXEC non définie",
         "ERREUR SQL",
         "Erreur de type de paramètre ShowMessage()",
     }},
    {"DE",
     {
         "SQL: Verbindung wird hergestellt...",
         "Verbindungsfehler!",
         "SQL: Verarbeitung...",
         "INSERT/UPDATE-Spaltendatentypfehler",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "DELETE cTable Param Type Error",
         "DELETE cWhere Param Type Error",
         "UPDATE cTable Param Type Error",
         "UPDATE cWhere Param Type Error",
         "Fehler beim UPDATE des aHash-Parametertyps",
         "EXEC Undefinierter Fehler",
         "SQL-FEHLER",
         "ShowMessage() Param Type Error",
     }},
    {"IT",
     {
         "SQL: Connessione...",
         "Errore di connessione!",
         "SQL: Elaborazione...",
         "Errore tipo dati colonna INSERISCI/AGGIORNA",
         "Errore tipo parametro INSERT cTable",
         "INSERISCI errore tipo parametro aHash",
         "ELIMINA Errore tipo parametro cTable",
         "ELIMINA errore tipo parametro cWhere",
         "Errore tipo parametro UPDATE cTable",
         "AGGIORNAMENTO errore tipo parametro cWhere",
         "Errore tipo parametro AGGIORNAMENTO aHash",
         "Errore EXEC non definito",
         "ERRORE SQL",
         "Errore tipo parametro ShowMessage()",
     }},
    {"NL",
     {
         "SQL: verbinden...",
         "Verbindingsfout!",
         "SQL: verwerking...",
         "INSERT/UPDATE Fout in kolomgegevenstype",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "VERWIJDER cTable parametertypefout",
         "VERWIJDER cWhere Param Type Error",
         "UPDATE cTable parametertypefout",
         "UPDATE cWaar parametertypefout",
         "UPDATE aHash Param Type Error",
         "EXEC ongedefinieerde fout",
         "SQL-FOUT",
         "ShowMessage() Paramtypefout",
     }},
    {"SV",
     {
         "SQL: Ansluter...",
         "Anslutningsfel!",
         "SQL: Bearbetar...",
         "INFOGA/UPPDATERA kolumndatatypfel",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "DELETE cTable Param Type Error",
         "DELETE cWhere Param Type Error",
         "UPDATERA cTable Param Type Error",
         "UPPDATERA cWhere Param Type Error",
         "UPDATE aHash Param Type Error",
         "EXEC odefinierat fel",
         "SQL-FEL",
         "ShowMessage() Param Type Error",
     }},
    {"DA",
     {
         "SQL: Opretter forbindelse...",
         "Forbindelsesfejl!",
         "SQL: Behandler...",
         "INDSÆT/OPDATERE kolonnedatatypefejl",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "DELETE cTable Param Type Error",
         "SLET cWhere Param Type Error",
         "OPDATERING cTabel Param Type Fejl",
         "OPDATERING cWhere Param Type Error",
         "OPDATERING af aHash Param Type Fejl",
         "EXEC Udefineret fejl",
         "SQL-FEJL",
         "ShowMessage() Param Type Error",
     }},
    {"FI",
     {
         "SQL: Yhdistetään...",
         "Yhteysvirhe!",
         "SQL: Käsitellään...",
         "LISÄÄ/PÄIVITYS sarakkeen tietotyyppivirhe",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "POISTA cTable Param Type Error",
         "POISTA cWhere Param Type Error",
         "PÄIVITYS cTable Param Type Error",
         "PÄIVITYS cWhere Param Type Error",
         "PÄIVITYS aHash Param Type Error",
         "Määrittämätön EXEC-virhe",
         "SQL-VIRHE",
         "ShowMessage() Param Type Error",
     }},
    {"NO",
     {
         "SQL: Kobler til...",
         "Tilkoblingsfeil!",
         "SQL: Behandler...",
         "INSERT/UPDATE Column Data Type Feil",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "SLETT cTable Param Type Feil",
         "DELETE cWhere Param Type Error",
         "UPDATE cTable Param Type Error",
         "OPPDATERING cWhere Param Type Error",
         "UPDATE aHash Param Type Feil",
         "EXEC Udefinert feil",
         "SQL-FEIL",
         "ShowMessage() Param Type Error",
     }},
    {"HU",
     {
         "SQL: Csatlakozás...",
         "Kapcsolódási hiba!",
         "SQL: Feldolgozás...",
         "INSERT/UPDATE oszlop adattípus hiba",
         "INSERT cTable Param Type Error",
         "INSERT aHash Param Type Error",
         "cTable Param Type Error DELETE",
         "DELETE cWhere Param Type Error",
         "FRISSÍTÉS cTable Param Type Error",
         "FRISSÍTÉS cWhere Param Type Error",
         "Frissítse az aHash paramétertípus hibát",
         "EXEC meghatározatlan hiba",
         "SQL HIBA",
         "ShowMessage() paramétertípus hiba",
     }},
}};

// In the order of kLanguages.
constexpr std::array<Notes, 12> kNotes = {{
    // EN
    {"The change may or may not have been made: look at the list before you try again.",
     "Another change to the same rows came first: nothing was changed; try again.",
     "The server cannot take changes now; try again later."},
    // ES
    {"El cambio puede haberse hecho o no: mire la lista antes de volver a intentarlo.",
     "Otro cambio de las mismas filas llegó antes: no se ha cambiado nada; inténtelo de nuevo.",
     "El servidor no puede aceptar cambios ahora; inténtelo más tarde."},
    // PT
    {"A alteração pode ter sido feita ou não: veja a lista antes de tentar de novo.",
     "Outra alteração das mesmas linhas chegou primeiro: nada foi alterado; tente de novo.",
     "O servidor não pode aceitar alterações agora; tente mais tarde."},
    // FR
    {"La modification a peut-être été faite, ou non : vérifiez la liste avant de réessayer.",
     "Une autre modification des mêmes lignes est passée avant : rien n'a été modifié ; réessayez.",
     "Le serveur ne peut pas accepter de modifications pour l'instant ; réessayez plus tard."},
    // DE
    {"Die Änderung wurde vielleicht ausgeführt, vielleicht nicht: Prüfen Sie die Liste, bevor Sie es erneut versuchen.",
     "Eine andere Änderung derselben Zeilen kam zuerst: Nichts wurde geändert; versuchen Sie es erneut.",
     "Der Server kann jetzt keine Änderungen annehmen; versuchen Sie es später erneut."},
    // IT
    {"La modifica potrebbe essere stata eseguita o no: controlli l'elenco prima di riprovare.",
     "Un'altra modifica delle stesse righe è arrivata prima: non è stato modificato nulla; riprovi.",
     "Il server non può accettare modifiche ora; riprovi più tardi."},
    // NL
    {"De wijziging is misschien wel, misschien niet uitgevoerd: bekijk de lijst voordat u het opnieuw probeert.",
     "Een andere wijziging van dezelfde rijen was eerder: er is niets gewijzigd; probeer het opnieuw.",
     "De server kan nu geen wijzigingen aannemen; probeer het later opnieuw."},
    // SV
    {"Ändringen kan ha gjorts eller inte: titta i listan innan du försöker igen.",
     "En annan ändring av samma rader kom först: ingenting ändrades; försök igen.",
     "Servern kan inte ta emot ändringar nu; försök igen senare."},
    // DA
    {"Ændringen er måske foretaget, måske ikke: se på listen, før du prøver igen.",
     "En anden ændring af de samme rækker kom først: intet blev ændret; prøv igen.",
     "Serveren kan ikke modtage ændringer nu; prøv igen senere."},
    // FI
    {"Muutos on ehkä tehty, ehkä ei: katso luetteloa ennen kuin yrität uudelleen.",
     "Toinen samojen rivien muutos ehti ensin: mitään ei muutettu; yritä uudelleen.",
     "Palvelin ei voi nyt ottaa vastaan muutoksia; yritä myöhemmin uudelleen."},
    // NO
    {"Endringen kan være gjort eller ikke: se på listen før du prøver igjen.",
     "En annen endring av de samme radene kom først: ingenting ble endret; prøv igjen.",
     "Serveren kan ikke ta imot endringer nå; prøv igjen senere."},
    // HU
    {"Lehet, hogy a módosítás megtörtént, lehet, hogy nem: nézze meg a listát, mielőtt újra próbálkozik.",
     "Ugyanezen sorok egy másik módosítása megelőzte: semmi sem változott; próbálja újra.",
     "A kiszolgáló most nem tud módosításokat fogadni; próbálja újra később."},
}};

} // namespace

const Texts* textsFor(std::string_view language)
{
    for (const Language& candidate : kLanguages)
        if (language.starts_with(candidate.code))
            return &candidate.texts;
    return nullptr;
}

const Texts& textsOrEnglish(std::string_view language)
{
    const Texts* texts = textsFor(language);
    return texts ? *texts : kLanguages.front().texts;
}

const Notes& notesOrEnglish(std::string_view language)
{
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        if (language.starts_with(kLanguages[i].code))
            return kNotes[i];
    return kNotes.front();
}

} // namespace kiv::catalogue
