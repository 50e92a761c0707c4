/*
 * Holds a help guide written out in six languages and shows it as a scrolling page of cards that
 * open and close. Each language has its own builder function; guideTable runs them once and keeps
 * the results, and helpGuideFor looks one up by code with English as the fallback. The screen's
 * constructor creates the scroll frame a single time, while build empties and refills its body,
 * first at construction and again on each change the language provider signals. The section index
 * picks both the card's object names and its icon, so section order must agree between languages.
 */
#include "features/more/LocalizedHelpGuide.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "ui/Icons.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

using S = GuideSection;

// The fullest of the guides, and the one shown for a language code the table lacks. It has eleven
// sections; the food and salon sections have three steps, the others two, while the other
// languages give two throughout. The section number is typed into the title, so inserting a
// section means renumbering the titles after it in this and the other five guides, and giving
// helpGuideSectionIcon an icon at the same place.
Guide englishGuide()
{
    // Values are matched to the members of Guide by position. The opening three and the closing
    // one are all plain strings, so swapping two of them still compiles and only shows as text in
    // the wrong place. Within a section the title comes first and its list of steps second; the
    // steps carry no numbers here because guideCard adds them.
    return Guide{
        QStringLiteral("How to use Kivo Revaz"),
        QStringLiteral("Guide menu"),
        QStringLiteral("Open the section that matches your business. Records always belong to the business selected at the top."),
        {
            S{QStringLiteral("1. Set up your business"),
              {QStringLiteral("Create your account, choose country and currency, then create the business with the closest category."),
               QStringLiteral("Open More to edit business type/modules. Add staff in Users and choose only the menus each person needs.")}},
            S{QStringLiteral("2. Shops, pharmacies, wholesale and warehouses"),
              {QStringLiteral("Add products once with price, unit, category, barcode/QR and low-stock level. Use Stock or Purchases when goods arrive."),
               QStringLiteral("Use Sell to search or scan items, review the basket and issue a receipt. For unpaid money, capture the customer and due date as a debt.")}},
            S{QStringLiteral("3. Food outlets, restaurants and bars"),
              {QStringLiteral("Add meals and drinks as products. Use written Purchases for ingredients that are not sellable products."),
               QStringLiteral("Use Sell for quick walk-in orders. For table or named customers, use My tables to keep one ongoing order, Add drinks as needed, and let Counter mark Pending drinks as Given. Payment is separate from delivery."),
               QStringLiteral("Use Expenses for rent, gas, wages and repairs. You can turn off minimum stock for plates.")}},
            S{QStringLiteral("4. Hotels and guest houses"),
              {QStringLiteral("Add the hotel, then rooms with nightly prices. Select a room during booking and its saved price is used automatically."),
               QStringLiteral("Collect payment during booking, extend stays when needed, and use reports for rooms, arrivals, payments and expenditure.")}},
            S{QStringLiteral("5. Rental houses and apartments"),
              {QStringLiteral("Add a property and its units. Set monthly rent on each unit; use an effective date when the rate changes."),
               QStringLiteral("Create tenancies, use Pay & extend for full or partial rent, and mark moved out only when the tenant actually leaves.")}},
            S{QStringLiteral("6. Salons, services and appointments"),
              {QStringLiteral("Add services and prices, then book customers in Appointments. Complete work, collect payment and share a receipt."),
               QStringLiteral("You can also sell products (gel, oil, parts, drinks): register them under Services \u2192 Manage products first, add stock, then sell from Sell \u2192 Sell products."),
               QStringLiteral("This works for salons, barbershops, spas, car wash, laundry, repair shops, gyms and other service businesses.")}},
            S{QStringLiteral("7. Farm, poultry and livestock"),
              {QStringLiteral("Add eggs, birds, feed, crops and supplies using units such as tray, bag, kilogram or animal."),
               QStringLiteral("Record purchases and farm expenses, sell products, then use reports for stock remaining and profit.")}},
            S{QStringLiteral("8. Transport and delivery"),
              {QStringLiteral("Add vehicles, routes and trips first. Record passenger, cargo, delivery or hire bookings and payments."),
               QStringLiteral("Record fuel, repairs and driver costs in Expenses. Reports compare collections and costs by period.")}},
            S{QStringLiteral("9. Community records and Microfinance"),
              {QStringLiteral("For personal, church, mosque and SACCO records, use Transactions for money in and money out."),
               QStringLiteral("For Microfinance, register borrowers and guarantors, set loan/interest/penalty terms, issue loans and record every repayment in Collections.")}},
            S{QStringLiteral("10. Reports and documents"),
              {QStringLiteral("Choose Today, Week, Month, Year or Custom. Use reports for sales, purchases, expenses, expected money, profit and stock balance."),
               QStringLiteral("Create quotations, invoices and receipts. Save PDF/image or share through WhatsApp when a WhatsApp number is recorded.")}},
            S{QStringLiteral("11. Users, approval and offline work"),
              {QStringLiteral("Owners can add a second owner, managers and staff, create invitation QR codes, disable users and approve submitted work."),
               QStringLiteral("Records save locally when offline and synchronize automatically when internet returns. Open Sell or Stock once online so products stay available offline. The first sign-in and sharing need internet.")}},
        },
        QStringLiteral("Start with the selected business, record work as it happens, and use reports to make decisions."),
    };
}

// A condensed version rather than a line-by-line translation: the eleven topics and their order
// match the English guide, but each section has two steps and some English details, such as
// editing business modules or turning off minimum stock, are left out. A change to the English
// text therefore may have no single matching line here; find the section by its number.
Guide swahiliGuide()
{
    // Menu names inside the text, such as Uza, Stoku, Manunuzi and Matumizi, are typed in and not
    // taken from the text lookup. When a menu is renamed in the app, these strings have to be
    // changed by hand, and the same holds in the other guides.
    return Guide{
        QStringLiteral("Jinsi ya kutumia Kivo Revaz"),
        QStringLiteral("Mwongozo"),
        QStringLiteral("Fungua sehemu inayolingana na biashara yako. Kumbukumbu zote ni za biashara iliyochaguliwa juu."),
        {
            S{QStringLiteral("1. Anzisha biashara yako"),
              {QStringLiteral("Fungua akaunti, chagua nchi na sarafu, kisha unda biashara kwa aina inayokaribia zaidi."),
               QStringLiteral("Ongeza wafanyakazi kwenye Watumiaji na mpe kila mmoja menyu anazohitaji tu.")}},
            S{QStringLiteral("2. Maduka, famasia, jumla na maghala"),
              {QStringLiteral("Ongeza kila bidhaa mara moja pamoja na bei, kipimo, msimbo na kiwango cha stoku pungufu. Tumia Stoku au Manunuzi mzigo unapofika."),
               QStringLiteral("Tumia Uza kutafuta au kuskani bidhaa na kutoa risiti. Kwa mauzo ya mkopo, andika mteja na tarehe ya kulipa kama deni.")}},
            S{QStringLiteral("3. Vyakula, migahawa na baa"),
              {QStringLiteral("Ongeza vyakula na vinywaji kama bidhaa. Andika viungo visivyouzwa kwenye Manunuzi."),
               QStringLiteral("Tumia Meza zangu kwa oda za mezani, na kaunta itoe vinywaji. Andika kodi, gesi na mishahara kwenye Matumizi.")}},
            S{QStringLiteral("4. Hoteli na nyumba za wageni"),
              {QStringLiteral("Ongeza hoteli, kisha vyumba na bei ya kila usiku. Ukichagua chumba wakati wa kuweka nafasi, bei yake hutumika."),
               QStringLiteral("Pokea malipo wakati wa kuweka nafasi, ongeza siku inapohitajika, na tumia ripoti za vyumba, wageni na malipo.")}},
            S{QStringLiteral("5. Nyumba na vyumba vya kupangisha"),
              {QStringLiteral("Ongeza jengo na vyumba vyake, na kodi ya mwezi ya kila chumba."),
               QStringLiteral("Unda upangishaji, pokea kodi kamili au sehemu, na andika kuwa ameondoka pale mpangaji anapoondoka kweli.")}},
            S{QStringLiteral("6. Saluni, huduma na miadi"),
              {QStringLiteral("Ongeza huduma na bei, kisha panga wateja kwenye Miadi. Maliza kazi, pokea malipo na tuma risiti."),
               QStringLiteral("Inafaa saluni, vinyozi, car wash, dobi, gereji na huduma nyingine. Bidhaa zinauzwa kupitia Uza.")}},
            S{QStringLiteral("7. Shamba, kuku na mifugo"),
              {QStringLiteral("Ongeza mayai, kuku, chakula cha mifugo na mazao kwa vipimo kama trei, mfuko, kilo au mnyama."),
               QStringLiteral("Andika manunuzi na matumizi ya shamba, uza mazao, kisha angalia stoku iliyobaki na faida kwenye ripoti.")}},
            S{QStringLiteral("8. Usafiri na usafirishaji"),
              {QStringLiteral("Ongeza magari, njia na safari kwanza. Andika abiria, mizigo au ukodishaji pamoja na malipo yake."),
               QStringLiteral("Andika mafuta, matengenezo na gharama za dereva kwenye Matumizi. Ripoti zinalinganisha mapato na gharama.")}},
            S{QStringLiteral("9. Kumbukumbu za jamii na mikopo midogo"),
              {QStringLiteral("Kwa kumbukumbu binafsi, za kanisa, msikiti na SACCO, tumia Miamala kwa pesa inayoingia na kutoka."),
               QStringLiteral("Kwa mikopo midogo, sajili wakopaji na wadhamini, weka riba na faini, toa mikopo na andika kila rejesho.")}},
            S{QStringLiteral("10. Ripoti na hati"),
              {QStringLiteral("Chagua Leo, Wiki, Mwezi, Mwaka au kipindi chako. Ripoti zinaonyesha mauzo, manunuzi, matumizi, faida na stoku."),
               QStringLiteral("Unda nukuu za bei, ankara na risiti. Zihifadhi kama PDF au picha, au zitume kwa WhatsApp.")}},
            S{QStringLiteral("11. Watumiaji, idhini na kazi bila mtandao"),
              {QStringLiteral("Mmiliki anaweza kuongeza mmiliki mwingine, mameneja na wafanyakazi, kutoa QR za mwaliko na kuidhinisha kazi."),
               QStringLiteral("Bila mtandao kumbukumbu huhifadhiwa kwenye kifaa na husawazishwa mtandao ukirudi. Kuingia mara ya kwanza na kutuma kunahitaji mtandao.")}},
        },
        QStringLiteral("Anza na biashara iliyochaguliwa, andika kazi inapofanyika, na tumia ripoti kufanya maamuzi."),
    };
}

// Same eleven topics with two steps each. The strings contain accented letters and the œ ligature
// directly, and QStringLiteral converts them when the program is compiled, so this source has to
// be stored and read by the compiler as UTF-8; with another encoding the wrong characters would be
// built in.
Guide frenchGuide()
{
    return Guide{
        QStringLiteral("Comment utiliser Kivo Revaz"),
        QStringLiteral("Sommaire du guide"),
        QStringLiteral("Ouvrez la section qui correspond à votre activité. Les enregistrements appartiennent toujours à l'entreprise choisie en haut."),
        {
            S{QStringLiteral("1. Configurer votre entreprise"),
              {QStringLiteral("Créez votre compte, choisissez le pays et la devise, puis créez l'entreprise dans la catégorie la plus proche."),
               QStringLiteral("Ajoutez le personnel dans Utilisateurs et donnez à chacun seulement les menus dont il a besoin.")}},
            S{QStringLiteral("2. Boutiques, pharmacies, grossistes et entrepôts"),
              {QStringLiteral("Ajoutez chaque produit une fois avec son prix, son unité, son code-barres et son seuil de stock faible."),
               QStringLiteral("Vendez depuis Vendre en cherchant ou en scannant les articles. Pour une vente à crédit, notez le client et la date d'échéance.")}},
            S{QStringLiteral("3. Restauration, restaurants et bars"),
              {QStringLiteral("Ajoutez plats et boissons comme produits et notez les ingrédients dans les achats."),
               QStringLiteral("Utilisez Mes tables pour les commandes en salle ; le comptoir sert les boissons. Notez loyer, gaz et salaires dans les dépenses.")}},
            S{QStringLiteral("4. Hôtels et maisons d'hôtes"),
              {QStringLiteral("Ajoutez l'hôtel puis les chambres avec leur prix par nuit. Le prix de la chambre choisie s'applique à la réservation."),
               QStringLiteral("Encaissez le paiement à la réservation, prolongez les séjours au besoin et suivez chambres, arrivées et paiements dans les rapports.")}},
            S{QStringLiteral("5. Maisons et appartements à louer"),
              {QStringLiteral("Ajoutez un bien et ses logements, avec le loyer mensuel de chacun."),
               QStringLiteral("Créez les locations, encaissez les loyers complets ou partiels et marquez le départ seulement quand le locataire s'en va.")}},
            S{QStringLiteral("6. Salons, services et rendez-vous"),
              {QStringLiteral("Ajoutez les services et leurs prix, puis inscrivez les clients dans les rendez-vous. Encaissez et envoyez le reçu."),
               QStringLiteral("Convient aux salons, barbiers, lavages auto, blanchisseries, ateliers et autres services ; les produits se vendent depuis Vendre.")}},
            S{QStringLiteral("7. Ferme, volaille et bétail"),
              {QStringLiteral("Ajoutez œufs, volailles, aliments et récoltes avec des unités comme le plateau, le sac, le kilo ou la tête."),
               QStringLiteral("Notez achats et dépenses de la ferme, vendez vos produits et suivez le stock restant et le bénéfice dans les rapports.")}},
            S{QStringLiteral("8. Transport et livraison"),
              {QStringLiteral("Ajoutez d'abord véhicules, itinéraires et trajets, puis les passagers, colis ou locations et leurs paiements."),
               QStringLiteral("Notez carburant, réparations et frais de chauffeur dans les dépenses ; les rapports comparent recettes et coûts.")}},
            S{QStringLiteral("9. Associations et microfinance"),
              {QStringLiteral("Pour les comptes personnels, d'église, de mosquée ou de SACCO, notez les entrées et sorties d'argent dans Transactions."),
               QStringLiteral("En microfinance, inscrivez emprunteurs et garants, fixez taux et pénalités, accordez les prêts et notez chaque remboursement.")}},
            S{QStringLiteral("10. Rapports et documents"),
              {QStringLiteral("Choisissez Aujourd'hui, Semaine, Mois, Année ou une période ; les rapports montrent ventes, achats, dépenses, bénéfice et stock."),
               QStringLiteral("Créez devis, factures et reçus, enregistrez-les en PDF ou en image, ou envoyez-les par WhatsApp.")}},
            S{QStringLiteral("11. Utilisateurs, validation et travail hors ligne"),
              {QStringLiteral("Le propriétaire ajoute un autre propriétaire, des gérants et du personnel, crée des QR d'invitation et valide le travail soumis."),
               QStringLiteral("Hors ligne, tout est gardé sur l'appareil puis synchronisé au retour d'Internet. La première connexion et le partage demandent Internet.")}},
        },
        QStringLiteral("Commencez par l'entreprise choisie, enregistrez le travail au fil de l'eau et servez-vous des rapports pour décider."),
    };
}

// Same order of topics as the English guide, so section 3 is still food and section 9 still covers
// community and microfinance records. That match lets the six guides share one icon list, which is
// indexed by position.
Guide spanishGuide()
{
    return Guide{
        QStringLiteral("Cómo usar Kivo Revaz"),
        QStringLiteral("Índice de la guía"),
        QStringLiteral("Abre la sección que corresponde a tu negocio. Los registros siempre pertenecen al negocio elegido arriba."),
        {
            S{QStringLiteral("1. Configura tu negocio"),
              {QStringLiteral("Crea tu cuenta, elige país y moneda y luego crea el negocio en la categoría más parecida."),
               QStringLiteral("Agrega a tu personal en Usuarios y dale a cada uno solo los menús que necesita.")}},
            S{QStringLiteral("2. Tiendas, farmacias, mayoristas y bodegas"),
              {QStringLiteral("Agrega cada producto una vez con precio, unidad, código de barras y nivel de inventario bajo."),
               QStringLiteral("En Vender busca o escanea los artículos y entrega el recibo. Si el cliente paga después, registra la deuda con su fecha.")}},
            S{QStringLiteral("3. Comida, restaurantes y bares"),
              {QStringLiteral("Agrega platos y bebidas como productos y registra los ingredientes en Compras."),
               QStringLiteral("Usa Mis mesas para los pedidos en mesa; el mostrador entrega las bebidas. Registra alquiler, gas y sueldos en Gastos.")}},
            S{QStringLiteral("4. Hoteles y casas de huéspedes"),
              {QStringLiteral("Agrega el hotel y luego las habitaciones con su precio por noche; al elegir la habitación en la reserva se usa su precio."),
               QStringLiteral("Cobra al hacer la reserva, extiende estadías cuando haga falta y revisa habitaciones, llegadas y pagos en los informes.")}},
            S{QStringLiteral("5. Casas y departamentos en alquiler"),
              {QStringLiteral("Agrega la propiedad y sus unidades con el alquiler mensual de cada una."),
               QStringLiteral("Crea los arrendamientos, cobra alquileres completos o parciales y marca la salida solo cuando el inquilino se va.")}},
            S{QStringLiteral("6. Salones, servicios y citas"),
              {QStringLiteral("Agrega servicios y precios, agenda a tus clientes en Citas, cobra y comparte el recibo."),
               QStringLiteral("Sirve para salones, barberías, lavado de autos, lavanderías, talleres y otros servicios; los productos se venden desde Vender.")}},
            S{QStringLiteral("7. Granja, aves y ganado"),
              {QStringLiteral("Agrega huevos, aves, alimento y cosechas con unidades como bandeja, saco, kilo o animal."),
               QStringLiteral("Registra compras y gastos de la granja, vende tus productos y mira el inventario restante y la ganancia en los informes.")}},
            S{QStringLiteral("8. Transporte y entregas"),
              {QStringLiteral("Agrega primero vehículos, rutas y viajes; luego registra pasajeros, carga o alquileres y sus pagos."),
               QStringLiteral("Registra combustible, reparaciones y gastos del chofer en Gastos; los informes comparan cobros y costos.")}},
            S{QStringLiteral("9. Comunidades y microfinanzas"),
              {QStringLiteral("Para cuentas personales, de iglesia, mezquita o SACCO, usa Transacciones para el dinero que entra y sale."),
               QStringLiteral("En microfinanzas registra prestatarios y garantes, fija intereses y multas, entrega préstamos y registra cada pago.")}},
            S{QStringLiteral("10. Informes y documentos"),
              {QStringLiteral("Elige Hoy, Semana, Mes, Año o un periodo propio; los informes muestran ventas, compras, gastos, ganancia e inventario."),
               QStringLiteral("Crea cotizaciones, facturas y recibos, guárdalos en PDF o imagen o compártelos por WhatsApp.")}},
            S{QStringLiteral("11. Usuarios, aprobaciones y trabajo sin conexión"),
              {QStringLiteral("El propietario agrega otro propietario, gerentes y personal, crea códigos QR de invitación y aprueba el trabajo enviado."),
               QStringLiteral("Sin conexión todo se guarda en el dispositivo y se sincroniza al volver internet. El primer inicio de sesión y compartir necesitan internet.")}},
        },
        QStringLiteral("Empieza por el negocio elegido, registra el trabajo en el momento y usa los informes para decidir."),
    };
}

// Same eleven topics, two steps each. Its table key is the bare code pt, so a code with a region
// such as pt-BR does not reach this text: helpGuideFor compares whole codes and would answer with
// English.
Guide portugueseGuide()
{
    return Guide{
        QStringLiteral("Como usar o Kivo Revaz"),
        QStringLiteral("Índice do guia"),
        QStringLiteral("Abra a seção do seu tipo de negócio. Os registros sempre pertencem ao negócio selecionado no topo."),
        {
            S{QStringLiteral("1. Configure seu negócio"),
              {QStringLiteral("Crie sua conta, escolha o país e a moeda e depois crie o negócio na categoria mais parecida."),
               QStringLiteral("Adicione a equipe em Usuários e libere para cada pessoa só os menus de que ela precisa.")}},
            S{QStringLiteral("2. Lojas, farmácias, atacados e depósitos"),
              {QStringLiteral("Cadastre cada produto uma vez com preço, unidade, código de barras e nível de estoque baixo."),
               QStringLiteral("Em Vender, busque ou escaneie os itens e emita o recibo. Na venda fiado, registre o cliente e a data de pagamento.")}},
            S{QStringLiteral("3. Lanchonetes, restaurantes e bares"),
              {QStringLiteral("Cadastre pratos e bebidas como produtos e registre os ingredientes em Compras."),
               QStringLiteral("Use Minhas mesas para pedidos na mesa; o balcão entrega as bebidas. Lance aluguel, gás e salários em Despesas.")}},
            S{QStringLiteral("4. Hotéis e pousadas"),
              {QStringLiteral("Cadastre o hotel e depois os quartos com o preço da diária; ao escolher o quarto na reserva, o preço dele é usado."),
               QStringLiteral("Receba o pagamento na reserva, prorrogue hospedagens quando preciso e acompanhe quartos, chegadas e pagamentos nos relatórios.")}},
            S{QStringLiteral("5. Casas e apartamentos para alugar"),
              {QStringLiteral("Cadastre o imóvel e suas unidades com o aluguel mensal de cada uma."),
               QStringLiteral("Crie as locações, receba aluguéis completos ou parciais e marque a saída só quando o inquilino realmente sair.")}},
            S{QStringLiteral("6. Salões, serviços e agendamentos"),
              {QStringLiteral("Cadastre serviços e preços, agende os clientes, receba o pagamento e compartilhe o recibo."),
               QStringLiteral("Serve para salões, barbearias, lava-rápidos, lavanderias, oficinas e outros serviços; produtos são vendidos em Vender.")}},
            S{QStringLiteral("7. Fazenda, aves e gado"),
              {QStringLiteral("Cadastre ovos, aves, ração e colheitas com unidades como bandeja, saco, quilo ou cabeça."),
               QStringLiteral("Registre compras e despesas da fazenda, venda seus produtos e veja o estoque restante e o lucro nos relatórios.")}},
            S{QStringLiteral("8. Transporte e entregas"),
              {QStringLiteral("Cadastre primeiro veículos, rotas e viagens; depois registre passageiros, cargas ou fretes e seus pagamentos."),
               QStringLiteral("Lance combustível, consertos e custos do motorista em Despesas; os relatórios comparam recebimentos e custos.")}},
            S{QStringLiteral("9. Comunidades e microfinanças"),
              {QStringLiteral("Para contas pessoais, de igreja, mesquita ou SACCO, use Transações para as entradas e saídas."),
               QStringLiteral("Em microfinanças, cadastre mutuários e fiadores, defina juros e multas, conceda empréstimos e registre cada pagamento.")}},
            S{QStringLiteral("10. Relatórios e documentos"),
              {QStringLiteral("Escolha Hoje, Semana, Mês, Ano ou um período; os relatórios mostram vendas, compras, despesas, lucro e estoque."),
               QStringLiteral("Crie orçamentos, faturas e recibos, salve em PDF ou imagem ou compartilhe pelo WhatsApp.")}},
            S{QStringLiteral("11. Usuários, aprovações e trabalho offline"),
              {QStringLiteral("O proprietário adiciona outro proprietário, gerentes e equipe, cria QR codes de convite e aprova o trabalho enviado."),
               QStringLiteral("Offline, tudo fica salvo no aparelho e sincroniza quando a internet volta. O primeiro login e o compartilhamento precisam de internet.")}},
        },
        QStringLiteral("Comece pelo negócio selecionado, registre o trabalho na hora e use os relatórios para decidir."),
    };
}

// Arabic text is stored in reading order; the display turns it right to left, and an editor may
// show the strings and the punctuation between them in a different visual order than the one
// stored. Judge the position of a string by its line and quotes when editing. The right-to-left
// layout that moves icons and step numbers to the other side is set in build.
Guide arabicGuide()
{
    // Section titles are numbered with Arabic-Indic digits, ١ to ١١, typed into the text. The step
    // numbers come from guideCard, which formats them with Western digits whatever the language,
    // so both styles appear on this page.
    return Guide{
        QStringLiteral("كيفية استخدام Kivo Revaz"),
        QStringLiteral("فهرس الدليل"),
        QStringLiteral("افتح القسم الذي يناسب نشاطك التجاري. السجلات تتبع دائمًا النشاط المختار في الأعلى."),
        {
            S{QStringLiteral("١. إعداد نشاطك التجاري"),
              {QStringLiteral("أنشئ حسابك واختر البلد والعملة، ثم أنشئ النشاط في أقرب فئة له."),
               QStringLiteral("أضف الموظفين من قائمة المستخدمين وامنح كل شخص القوائم التي يحتاجها فقط.")}},
            S{QStringLiteral("٢. المتاجر والصيدليات وتجارة الجملة والمستودعات"),
              {QStringLiteral("أضف كل منتج مرة واحدة مع السعر والوحدة والباركود وحد المخزون المنخفض."),
               QStringLiteral("من شاشة البيع ابحث عن الأصناف أو امسحها وأصدر الإيصال. في البيع الآجل سجّل العميل وتاريخ الاستحقاق.")}},
            S{QStringLiteral("٣. محلات الطعام والمطاعم والمشروبات"),
              {QStringLiteral("أضف الوجبات والمشروبات كمنتجات، وسجّل المكونات في المشتريات."),
               QStringLiteral("استخدم طاولاتي لطلبات الطاولات، والمنضدة تسلّم المشروبات. سجّل الإيجار والغاز والأجور في المصروفات.")}},
            S{QStringLiteral("٤. الفنادق ودور الضيافة"),
              {QStringLiteral("أضف الفندق ثم الغرف بسعر الليلة، وعند اختيار الغرفة في الحجز يُستخدم سعرها."),
               QStringLiteral("حصّل الدفعة عند الحجز، ومدّد الإقامة عند الحاجة، وتابع الغرف والوصول والدفعات في التقارير.")}},
            S{QStringLiteral("٥. البيوت والشقق المؤجرة"),
              {QStringLiteral("أضف العقار ووحداته مع الإيجار الشهري لكل وحدة."),
               QStringLiteral("أنشئ عقود الإيجار، وحصّل الإيجار كاملًا أو جزئيًا، وسجّل المغادرة فقط عند خروج المستأجر فعلًا.")}},
            S{QStringLiteral("٦. الصالونات والخدمات والمواعيد"),
              {QStringLiteral("أضف الخدمات وأسعارها، ثم احجز مواعيد العملاء، وحصّل الدفعة وشارك الإيصال."),
               QStringLiteral("يناسب الصالونات والحلاقين وغسيل السيارات والمغاسل والورش وغيرها؛ وتُباع المنتجات من شاشة البيع.")}},
            S{QStringLiteral("٧. المزارع والدواجن والمواشي"),
              {QStringLiteral("أضف البيض والطيور والأعلاف والمحاصيل بوحدات مثل الطبق أو الكيس أو الكيلوغرام أو الرأس."),
               QStringLiteral("سجّل المشتريات ومصروفات المزرعة، وبِع منتجاتك، وراجع المخزون المتبقي والربح في التقارير.")}},
            S{QStringLiteral("٨. النقل والتوصيل"),
              {QStringLiteral("أضف المركبات والطرق والرحلات أولًا، ثم سجّل الركاب أو الشحنات أو التأجير ودفعاتها."),
               QStringLiteral("سجّل الوقود والإصلاحات وتكاليف السائق في المصروفات، والتقارير تقارن التحصيل بالتكاليف.")}},
            S{QStringLiteral("٩. سجلات المجتمع والتمويل الأصغر"),
              {QStringLiteral("للسجلات الشخصية وسجلات الكنيسة والمسجد والجمعيات التعاونية، استخدم المعاملات للأموال الداخلة والخارجة."),
               QStringLiteral("في التمويل الأصغر سجّل المقترضين والضامنين، وحدد الفائدة والغرامات، وامنح القروض وسجّل كل سداد.")}},
            S{QStringLiteral("١٠. التقارير والمستندات"),
              {QStringLiteral("اختر اليوم أو الأسبوع أو الشهر أو السنة أو فترة مخصصة؛ تعرض التقارير المبيعات والمشتريات والمصروفات والربح والمخزون."),
               QStringLiteral("أنشئ عروض الأسعار والفواتير والإيصالات، واحفظها PDF أو صورة أو شاركها عبر واتساب.")}},
            S{QStringLiteral("١١. المستخدمون والموافقات والعمل دون اتصال"),
              {QStringLiteral("يضيف المالك مالكًا آخر ومديرين وموظفين، وينشئ رموز QR للدعوة، ويوافق على العمل المرسل."),
               QStringLiteral("دون اتصال تُحفظ السجلات على الجهاز وتتم مزامنتها عند عودة الإنترنت. يحتاج أول تسجيل دخول والمشاركة إلى الإنترنت.")}},
        },
        QStringLiteral("ابدأ بالنشاط المختار، وسجّل العمل أولًا بأول، واستخدم التقارير لاتخاذ القرار."),
    };
}

// The builder functions run together on the first call, since the table is a function-local
// static; later calls only return it. The table is const and lives until the program ends, which
// is what makes the references returned by helpGuideFor stay valid. An added language needs an
// entry here and its code in helpGuideLanguages.
const QHash<QString, Guide> &guideTable()
{
    // The keys are compared exactly, so they must be spelled as the language provider reports
    // them. The en entry may not be removed, because helpGuideFor reads it without a check when
    // another code is missing.
    static const QHash<QString, Guide> table{
        {QStringLiteral("en"), englishGuide()},   {QStringLiteral("sw"), swahiliGuide()},
        {QStringLiteral("fr"), frenchGuide()},    {QStringLiteral("es"), spanishGuide()},
        {QStringLiteral("pt"), portugueseGuide()}, {QStringLiteral("ar"), arabicGuide()},
    };
    return table;
}

// A section card: the icon and the bold title as a toggle, the numbered
// steps under it while open.
QWidget *guideCard(const GuideSection &section, int index, QWidget *parent)
{
    // The card belongs to the parent widget, and the widgets created below are parented to the
    // card or to a widget inside it, so deleting the card removes its header, its steps and the
    // connection between them.
    auto *card = new Surface(parent);
    // Object names count from 0 while titles count from 1: guideCard0 holds the section titled
    // "1.". The header and the steps container repeat the same index, so the three can be found
    // together.
    card->setObjectName(QStringLiteral("guideCard%1").arg(index));
    // Fill, border and radius are the same values build gives the introduction card; change both
    // places to keep the cards alike.
    card->setFill(theme::fieldFill);
    card->setBorder(theme::cardBorder, 1);
    card->setRadius(theme::cardRadius);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);

    auto *header = new QToolButton(card);
    header->setObjectName(QStringLiteral("guideCardHeader%1").arg(index));
    // A button has to be checkable to hold an open or closed state and to emit toggled; a plain
    // button would only report clicks and the steps could not be opened.
    header->setCheckable(true);
    header->setAutoRaise(true);
    // A tool button with an icon shows only the icon by default, which would hide the section
    // title.
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setIcon(materialIcon(helpGuideSectionIcon(index), theme::accent, 22));
    setButtonText(header, section.title);
    // Tool buttons keep to their size hint by default; Expanding stretches the header over the
    // width of the card, so the click area is the whole row and not just the words.
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyTextRole(header, TextRole::Subtitle);
    column->addWidget(header);

    // One container holds the step rows, so opening and closing is a single visibility change. A
    // hidden widget takes no room in its layout, and the card shrinks to its header.
    auto *steps = new QWidget(card);
    steps->setObjectName(QStringLiteral("guideSteps%1").arg(index));
    auto *stepColumn = new QVBoxLayout(steps);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    stepColumn->setSpacing(6);
    for (int i = 0; i < section.steps.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        QLabel *number = roleLabel(QStringLiteral("%1. ").arg(i + 1), TextRole::Body, steps, theme::accentText);
        number->setAlignment(Qt::AlignTop);
        QLabel *text = roleLabel(section.steps.at(i), TextRole::Body, steps);
        text->setObjectName(QStringLiteral("guideStep"));
        text->setWordWrap(true);
        // Top alignment keeps the number beside the first line when the text wraps to several;
        // centred, it would drift to the middle of the paragraph.
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        stepColumn->addLayout(row);
    }
    // Has to agree with the header, which starts unchecked. Were the steps visible at first, the
    // first click would send true and change nothing, and it would take a second click to close
    // them. Hiding explicitly also keeps them closed when the card itself is shown.
    steps->setVisible(false);
    column->addWidget(steps);
    // toggled carries the new checked state and setVisible takes a bool, so no slot is needed in
    // between. Each header drives only its own steps, so several cards can be open together.
    QObject::connect(header, &QToolButton::toggled, steps, &QWidget::setVisible);
    return card;
}

} // namespace

QStringList helpGuideLanguages()
{
    // build accepts a code only if it is in this list, so the list and the keys of guideTable have
    // to match. A code only listed here would be kept as the current language but shown with the
    // English text; one only in the table would be turned into en before the lookup.
    return {QStringLiteral("en"), QStringLiteral("sw"), QStringLiteral("fr"),
            QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("ar")};
}

// The reference points into the static table, so callers may keep it. The comparison is exact:
// "fr" finds French, while "FR" or "de" gives English.
const Guide &helpGuideFor(const QString &code)
{
    const QHash<QString, Guide> &table = guideTable();
    const auto found = table.constFind(code);
    return found != table.constEnd() ? *found : *table.constFind(QStringLiteral("en"));
}

// Eleven names for the eleven sections, in section order: index 0 is the set-up section, 3 the
// hotels, 10 the users and offline work. The upper bound comes from the array size, so adding a
// name extends the range by itself.
QString helpGuideSectionIcon(int index)
{
    static const char *const icons[] = {"rocket_launch", "storefront", "restaurant", "hotel",
                                        "home_work",     "content_cut", "agriculture", "local_shipping",
                                        "account_balance", "assessment", "groups"};
    // Index 11 or a negative one gives the help icon instead of reading outside the array. The
    // size is cast to int so that the comparison stays signed; compared as unsigned, -1 would turn
    // into a huge number.
    if (index < 0 || index >= int(std::size(icons)))
        return QStringLiteral("help");
    return QString::fromLatin1(icons[index]);
}

// Sets up what outlives a language change: the scroll area, the body widget and its column layout.
// The cards are left to build, which writes into m_body and m_layout, so both have to exist before
// its first call.
LocalizedHelpGuideScreen::LocalizedHelpGuideScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("LocalizedHelpGuideScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The body follows the width of the viewport, which makes the word-wrapped labels break to
    // fit; otherwise the body would stay at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_layout = new QVBoxLayout(m_body);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(10);
    // setWidget takes ownership of the body. Its layout is installed beforehand, as QScrollArea
    // asks for, so the widget can size itself.
    scroll->setWidget(m_body);
    outer->addWidget(scroll);

    build();
    // Passing this as the context ends the connection when the screen is destroyed, so the lambda
    // cannot run on a deleted object.
    connect(&m_state.languageProvider(), &LanguageController::changed, this, [this] { build(); });
}

const Guide &LocalizedHelpGuideScreen::shownGuide() const
{
    // Goes by the language of the last build and not by the provider's present state, so the
    // answer matches the text on the page.
    return helpGuideFor(m_language);
}

// Clears the page and fills it again from top to bottom: introduction card, one card per section,
// closing line, stretch. The order of the steps matters, since m_language decides both the text
// and the direction and has to be set first. Cards that were open come back closed, because new
// ones are created.
void LocalizedHelpGuideScreen::build()
{
    const QString code = m_state.languageProvider().state();
    // Stores a code that the list is known to contain: "sw" stays, "de" becomes en. Keeping the
    // raw code would leave m_language naming a language that is not the one shown.
    m_language = helpGuideLanguages().contains(code) ? code : QStringLiteral("en");
    const Guide &guide = helpGuideFor(m_language);
    // Children inherit the direction unless they set their own, so the icons and step numbers are
    // mirrored for Arabic. The left-to-right branch is needed too: it turns the page back after a
    // change from Arabic to another language.
    setLayoutDirection(m_language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(guide.title);

    // takeAt removes the item, so the next one moves to index 0 and the loop ends with a null
    // pointer once the layout is empty. On the first build there is nothing to take.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget is released separately.
        // deleteLater waits for the event loop, which lets a handler still running in an old
        // widget finish; until then old and new widgets share the same parent and object names.
        // The stretch at the end has no widget and needs only the delete below.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }

    auto *intro = new Surface(m_body);
    intro->setObjectName(QStringLiteral("guideIntroduction"));
    intro->setFill(theme::fieldFill);
    intro->setBorder(theme::cardBorder, 1);
    intro->setRadius(theme::cardRadius);
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(16, 14, 16, 14);
    auto *book = new QLabel(intro);
    book->setPixmap(materialIconPixmap(QStringLiteral("menu_book"), 32, theme::accent, devicePixelRatioF()));
    introRow->addWidget(book, 0, Qt::AlignTop);
    auto *introText = new QVBoxLayout;
    QLabel *heading = roleLabel(guide.heading, TextRole::Title, intro);
    heading->setObjectName(QStringLiteral("guideHeading"));
    QLabel *introduction = roleLabel(guide.introduction, TextRole::Body, intro);
    introduction->setWordWrap(true);
    introText->addWidget(heading);
    introText->addWidget(introduction);
    introRow->addLayout(introText, 1);
    m_layout->addWidget(intro);

    // The loop index is handed on as the card's index, which sets its object names and picks its
    // icon; a filtered or reordered list would need the original index kept. The size is cast to
    // int to suit that parameter.
    for (int i = 0; i < int(guide.sections.size()); ++i)
        m_layout->addWidget(guideCard(guide.sections[size_t(i)], i, m_body));

    QLabel *closing = roleLabel(guide.closing, TextRole::Caption, m_body, theme::mutedText);
    closing->setObjectName(QStringLiteral("guideClosing"));
    closing->setWordWrap(true);
    closing->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(closing);
    // Takes up the spare height below the closing line. Without it a tall window would spread the
    // closed cards apart or stretch them, and their positions would jump when one opens.
    m_layout->addStretch();
}

} // namespace kivo
