#pragma once
// A local player: the link between the input devices and one soldier of the
// squad. Each frame it reads the controls the control mapper binds to keys,
// mouse buttons and controller axes and buttons, turns them into control
// states and move and aim inputs, and drives its unit and camera.

#include "Tessaro3/Core/geometry/Maths.h"
#include "game/controls/ControlIds.h"

#include <cstdint>

class CHLO;
class CHLOVehicle;
class CHLOGrunt;
class CHLOItem;
class CLocalPlayer;
class COrvaneMenu;
class CPlayerCamera;
class CSoundBank;
class CSpriteRender;
class CTextRender;
struct PlayerScreenWidget;

// What the player code asks of the front end above it: the in-game screen's
// squad list (the soldiers a player switches between) and the screen switch.
// The program entry installs the front end's answers; until then the squad
// list is the local side's soldiers in the order the level made them.
struct PlayerScreenCalls
{
    // Squad entry n (1..4), null for none.
    CHLOGrunt* (*getSquadMember)(int32_t n);
    // The next soldier (backwards 0) or the previous one the player may take
    // over after his own; his own soldier when there is no other.
    CHLOGrunt* (*cycleSquadMember)(CLocalPlayer* player, int32_t backwards, int32_t allowDying);
    // The game screen is told which unit the player controls.
    void (*refreshGameScreenUnit)(CLocalPlayer* player);
    // 1 while a screen fades in or out.
    int32_t (*screenFading)();
    // The menus' input-consumed flag is cleared.
    void (*clearMenuInputConsumed)();

    // The order screen's walk of the squad list: the first living soldier
    // the player may take over (null for none), and the next one (backwards
    // 0) or the previous one after the player's order target, the order
    // target itself when no other qualifies.
    CHLOGrunt* (*firstAvailableSquadMember)(CLocalPlayer* player);
    CHLOGrunt* (*nextSquadMember)(CLocalPlayer* player, int32_t backwards);
};
extern PlayerScreenCalls g_PlayerScreenCalls;

// The soldiers read the local players who control them (their inputs, fire
// control and view) through the links this installs; the start-up calls it.
void InstallPlayerUnitLinks();
// The soldiers' interaction finders ask the key lock list and the players'
// sight lines through the links this installs (the start-up calls it).
void InstallPlayerContextLinks();

// The settings of a player's profile the input step reads.
struct PlayerInputSettings
{
    int32_t aimRate = 0;         // the aim axes always act as rates
    float sensitivityX = 200.0f; // mouse counts are divided by these
    float sensitivityY = 200.0f;
    int32_t invertMouse = 0;
    int32_t mouseAcceleration = 1;
};

class CLocalPlayer
{
public:
    CLocalPlayer();
    virtual ~CLocalPlayer();
    CLocalPlayer(const CLocalPlayer&) = delete;
    CLocalPlayer& operator=(const CLocalPlayer&) = delete;

    void ResetProfileSettings();
    void Init();
    // 1 when any slot of the control holds an input in one of the states of
    // the flag mask (2 went down, 4 down, 8 went up).
    int32_t TestControl(int32_t control, int32_t flags);
    int32_t TestControlPressed(int32_t control) { return TestControl(control, CONTROL_STATE_PRESSED); }
    // -1..1 from a negative and a positive control (CONTROL_NONE for none):
    // controller axes before keys, the first control the negative direction.
    // The turn input: a vehicle driver's steering, else the turn axis.
    float GetDriverOrTurnAxis();
    float GetAxisValue(int32_t negative, int32_t positive);
    void UpdateControlStates(int32_t takeOver);
    void ResetControlStates();
    void Update();
    void ProcessInput();
    void SetControlledUnit(CHLO* unit);
    // Takes the first soldier of the local side that no player controls and
    // that is not hidden; none when the side has none.
    void TakeFirstSquadMember();
    void SetControlMode(int32_t mode);
    void SelectInputDevice(int32_t flags);

    // The handlers that turn the control states into the soldier's stance,
    // context actions, target keys and switching (LocalPlayerControl).
    void UpdatePauseKey();
    void UpdateStanceKey();
    void GoProne();
    void UpdateMoveStance();
    void UpdateContextAction();
    void UpdateTargetKeys();
    int32_t SelectSquadMember(int32_t n);
    int32_t CycleSquadMember(int32_t direction, int32_t flag);
    // Control passes to the soldier; 1.
    int32_t SwitchToSoldier(CHLOGrunt* next);
    void UpdateGruntKeys();
    void UpdateNextGruntKey();
    void UpdatePrevGruntKey();
    void UpdateAutoSwitch();
    // Plays force-feedback effect 0..19 on the player's controller at a
    // strength of 0..1.
    void PlayRumble(int32_t effect, float strength);
    // The controlled unit as a soldier, null for none or another kind.
    CHLOGrunt* GetSoldier() const;

    // ---- Squad orders, the go key and the context action (PlayerOrders,
    // PlayerContextActions) ----
    // ORDER held opens the order screen on a squad member; the squad keys
    // order the whole squad, the GRUNT_FOLLOW_HALT keys one member.
    void UpdateOrderKeys();
    // One frame of the open order screen: its order keys address the
    // selected member (the widget's result is not used).
    void ProcessOrders(int32_t result);
    void OrderAdvance(CHLOGrunt* member);
    void UpdateAdvanceFacing();
    void ToggleSquadProne();
    void CloseOrderScreen();
    CHLOGrunt* FindOtherSquadMember();
    void UpdateGoKey();
    // The pointing view of the ADVANCE order: the first-person view while
    // the player points out where the member goes.
    void SetScopeView(int32_t on);
    // The squad mask the level script allows (255 without a script, 0 none).
    int32_t QueryOrderMask(CHLOGrunt* soldier);
    // The context action's code for this frame, and its execution.
    uint32_t ChooseContextAction(CHLOGrunt* soldier);
    void ExecuteContextAction(CHLOGrunt* soldier);

    CHLOGrunt* m_pSelectedMember = nullptr; // the order screen's member
    int32_t m_SquadFollowing = 0;           // the last squad-wide order was follow
    float m_AdvanceFacing = 0.0f;           // degrees from the camera's yaw
    int32_t m_PointingView = 0;
    int32_t m_SavedHeadViewWanted = 0;
    // What the context action found this frame.
    int32_t m_ContextLadder = -1;
    int32_t m_ContextLadderEnd = 0;
    void* m_pContextSwitch = nullptr; // a CSwitch
    // the use point, the soldier to heal or exchange items with, the locked
    // object or the dropped explosive
    CHLO* m_pContextTarget = nullptr;
    // ---- end of squad orders, the go key and the context action ----
    // ---- Key, give-and-take and dropped-explosive context actions (PlayerKeyActions) ----
    // 13 when the locked vehicle takes the key in his hand, 14 when it is
    // locked against him, 0 when it is not locked.
    uint32_t ChooseVehicleKeyAction(CHLOGrunt* soldier, CHLO* vehicle);
    // For his interaction object: 13 when it is locked and he carries its key
    // and may use it, 14 when he lacks the key, else 0.
    uint32_t ChooseObjectKeyAction(CHLOGrunt* soldier, CHLO* object);
    // 9 for a dead comrade to take kit from, 10 for a comrade to give to.
    uint32_t ChoosePartnerAction(CHLOGrunt* soldier);
    // 19 with a bomb defusing kit in hand and a dropped explosive near.
    uint32_t ChooseDroppedExplosiveAction(CHLOGrunt* soldier);
    void ExecuteKeyAction(CHLOGrunt* soldier, uint32_t code);
    void OpenTransferList(CHLOGrunt* partner, int32_t take);
    void UseKeyOn(CHLOGrunt* soldier, CHLO* object);
    // ---- end of key, give-and-take and dropped-explosive context actions ----

    // ---- Boarding and leaving vehicles (PlayerVehicleActions) ----
    // The context code of a rider (leave the vehicle or the mount, 0 none).
    uint32_t ChooseRidingContext(CHLOGrunt* soldier);
    // The code of a vehicle in reach (board, man the mount, a lock), or
    // kNoBoarding when none applies and the later rules decide.
    uint32_t ChooseBoardingContext(CHLOGrunt* soldier);
    static constexpr uint32_t kNoBoarding = 0xFFFFFFFFu;
    // ACTION on codes 4, 7, 11 and 12; nothing for any other code.
    void ExecuteVehicleContext(CHLOGrunt* soldier);
    CHLOVehicle* m_pContextVehicle = nullptr; // the vehicle a boarding code offers
    int32_t m_ContextSeatKind = 0;
    int32_t m_ContextSeatIndex = 0;
    // ---- end of boarding and leaving vehicles ----

    // The objectives key: OBJECTIVES opens the objectives screen from play,
    // OBJECTIVES or Esc closes it (not on training levels nor during a fade).
    void UpdateObjectivesKey();

    // The first-person view: the head camera at the unit's eyes, steered by
    // the look inputs, with a sight line along the look.
    void UpdateView();
    void UpdateHeadToggle();
    void EnterFirstPersonView();
    void LeaveFirstPersonView(int32_t retarget);
    void UpdateHeadLook();
    void UpdateSightLine();
    // The radio or laser designator in hand, in the first-person view: 1
    // while its use is to be offered; ACTION uses it (the level script is
    // asked and told).
    int32_t UpdateViewItem();
    void ApplyThirdPersonAim();
    void RequestFirstPersonView();
    void EndScopeView();
    int32_t HasNoLookInput() const { return m_TurnInput == 0.0f && m_AimPitchInput == 0.0f; }
    void NoteIncomingFire(const FVEC3& position);
    uint32_t GetSavedWord() const { return m_InputDevices; }
    // 12 bytes each: the tag hash, active and the input devices.
    uint8_t* WriteSave(uint8_t* cursor) const;
    const uint8_t* ReadSave(const uint8_t* cursor);

    // The player's screens over his view (LocalPlayerScreens): the weapon
    // screen (the carousel of his soldier's items while INVENTORY is held)
    // and the order screen (while ORDER is held), their keys, results and
    // drawing, the context prompt and the pick-up prompt.
    void CreateWeaponScreen();
    void CreateOrderScreen();
    void DestroyWeaponScreen();
    void DestroyOrderScreen();
    void DestroyScreens();
    void SetScreenRenderContext(CTextRender* weaponFont, CTextRender* orderFont, CSpriteRender* sheet,
                                CSoundBank* sounds);
    void LayoutWeaponScreen();
    void LayoutOrderScreen();
    // The developers' other layout: the weapon screen near the screen's
    // bottom right (in split screen at the right of the player's half), the
    // crew screen at its anchor; the give partner is forgotten.
    void LayoutScreensAlternate();
    void ShowWeaponScreen(int32_t on);
    void SetInputLocked(int32_t on);
    void UpdateInventoryKey();
    void UpdateFireModeKeys();
    // One frame of the open weapon screen: its widget's step and result.
    void UpdateScreens();
    void ProcessWeaponScreen(int32_t result);
    void FillWeaponScreen(CHLOGrunt* soldier);
    void SelectInventoryItem(COrvaneMenu* widget, int32_t id);
    int32_t ChangeFireMode(int32_t next);
    int32_t UseSelectedItem(int32_t);
    void ToggleNightVision(CHLOItem* goggles);
    void RenderScreens();
    void DrawScreens();
    void ShowSelectionText();
    void DrawPickupPrompt();
    // The item of a weapon-screen entry, null for none.
    CHLOItem* WeaponScreenItem(int32_t id) const;
    // The item the fire-mode and use keys act on.
    CHLOItem* SelectedScreenItem() const;

    CPlayerCamera* m_pCamera = nullptr;
    uint32_t m_Active = 0;
    uint32_t m_InputDevices = 1; // bit 0 keyboard and mouse, bit 1 controller
    float m_TurnInput = 0.0f;
    float m_ForwardInput = 0.0f;
    float m_PrevTurnInput = 0.0f;
    float m_PrevForwardInput = 0.0f;
    float m_StrafeInput = 0.0f;
    float m_AimYawInput = 0.0f;
    float m_AimPitchInput = 0.0f;
    float m_PrevAimYawInput = 0.0f;
    float m_PrevAimPitchInput = 0.0f;
    int32_t m_ControlStates[CONTROL_COUNT];
    uint32_t m_ControlPressTimes[CONTROL_COUNT];
    int32_t m_StanceLatch = 0;
    CHLO* m_pControlledUnit = nullptr;
    uint32_t m_AutoSwitchTime = 0;
    int32_t m_ControlMode = 0;
    FVEC3 m_HeadLook{0.0f, 0.0f, 0.0f}; // look angles relative to the body (pitch down positive)
    float m_LookYawRate = 0.0f;
    int32_t m_SavedInstanceState = 0;
    FVEC3 m_SightPoint{0.0f, 0.0f, 0.0f}; // 10 units short of the hit, zero when none
    FVEC3 m_SightHitPoint{0.0f, 0.0f, 0.0f};
    float m_SightDistance = 99900.0f;
    CHLO* m_pSightedObject = nullptr;
    uint32_t m_SightedSince = 0;
    int32_t m_SightOverhead = 0;
    int32_t m_HeadViewWanted = 0;
    int32_t m_ObjectivesOpen = 0;
    int32_t m_Paused = 0;
    uint32_t m_ContextAction = 0;
    CHLOItem* m_pPickupItem = nullptr; // the item context action 16 offers
    uint32_t m_PromptBlinkRearm = 1;
    uint32_t m_SwaySteadyUntil = 0;
    uint32_t m_ZoomTime = 0;
    int32_t m_InvertJoystickPitch = 0;
    int32_t m_MapperPlayer = 0;
    int32_t m_PlayerNumber = 0;
    int32_t m_DeviceIndex = -1; // -1: a record never added reads no input
    uint32_t m_FirstPersonTime = 0;
    uint32_t m_IncomingFireUntil = 0;
    FVEC3 m_IncomingFireDirection{0.0f, 0.0f, 0.0f};
    float m_MouseYaw = 0.0f; // accumulated mouse aim
    float m_MousePitch = 0.0f;
    float m_MouseDeltaX = 0.0f; // this frame's scaled deltas
    float m_MouseDeltaY = 0.0f;
    int32_t m_MouseAimed = 0;     // the mouse aimed in this frame
    int32_t m_MouseAimedLast = 0; // ... and in the last
    uint8_t m_SuppressStance = 0;
    int32_t m_Viewport = 0;
    PlayerInputSettings m_Profile;

    // The screens' widgets and state (LocalPlayerScreens).
    PlayerScreenWidget* m_pWeaponScreen = nullptr;
    PlayerScreenWidget* m_pOrderScreen = nullptr;
    int32_t m_WeaponScreenOpen = 0;
    int32_t m_TransferScreenOpen = 0;
    int32_t m_CrewScreenOpen = 0;
    int32_t m_OrderScreenOpen = 0;
    int32_t m_NightVisionToggled = 0;
    CHLO* m_pTransferPartner = nullptr;

    // ---- Zoom by the item in hand and weapon sway (PlayerZoom, PlayerSway) ----
    // The zoom range of the item in hand: whether it zooms (a sniper rifle,
    // binoculars, a laser designator), its narrowest and widest field of view.
    void GetItemZoom(int32_t* zooms, float* narrowest, float* widest);
    // In the head camera: the field of view becomes the widest of the item in
    // hand (a change of item, leaving the mission menu).
    void ApplyViewFov();
    // The field of view the head camera opens with for the item in hand.
    void SetEntryFieldOfView();
    // The zoom keys and the mouse wheel switch between the widest and the
    // narrowest view; 1 when the field of view changed.
    int32_t UpdateZoom();
    int32_t ZoomInRequested();
    int32_t ZoomOutRequested();
    // The breathing sway of a raised sniper rifle; the swing of the view
    // (0..1) keeps the aim unsteady.
    void UpdateWeaponSway(float intensity);
    // The sway runs while the soldier holds a sniper rifle raised; otherwise
    // the aim has none.
    void UpdateRaisedRifleSway(float intensity);
    // Entering the view and every shot make the aim unsteady again.
    void UnsettleSway();
    void ClearZoomAndSway();
    FVEC3 m_SwayTarget{0.0f, 0.0f, 0.0f};
    FVEC3 m_SwayOffset{0.0f, 0.0f, 0.0f};
    FVEC3 m_SwayAccel{0.0f, 0.0f, 0.0f};
    FVEC3 m_SwayVelocity{0.0f, 0.0f, 0.0f};
    uint32_t m_SwayLastTime = 0;
    float m_SwayPhase = 0.0f;
    // Around the rendering of the player's viewport: a fully zoomed scope
    // sees past the fog, which snaps back afterwards. (The soldier's body is
    // hidden from his own head camera while the view is on.)
    void PreRender();
    void PostRender();
    // Added to the sky's fog distances while a scope is fully zoomed.
    float m_FogNearBoost = 0.0f;
    float m_FogFarBoost = 0.0f;

    // ---- The crew screen and the give-and-take list (PlayerCrewScreen, PlayerItemScreen) ----
    // The crew screen: the seats of the vehicle his soldier rides and, at a
    // mounted weapon of his own, his items; opened by INVENTORY while riding.
    void CreateCrewScreen();
    void DestroyCrewScreen();
    // opening 1: the height (and split-screen halving) of an opened screen.
    void LayoutCrewScreen(int32_t opening = 0);
    void ShowCrewScreen(int32_t on);
    void FillCrewScreen();
    void ProcessCrewScreen(int32_t result);
    void SelectSeat(COrvaneMenu* widget, int32_t id);
    // The item of a crew-screen item entry, null for a seat or none.
    CHLOItem* CrewScreenItem(int32_t id) const;
    // The terminal's line for the crew screen's selection: an item's name,
    // or the label of the soldier's seat.
    void ShowCrewSeatText();
    const char16_t* CrewSeatLabel() const;
    // The give-and-take list over the weapon screen's widget, open while
    // ACTION is held (context actions 9 take, 10 give).
    void ShowItemScreen(int32_t on);
    void ProcessItemScreen(int32_t result);
    // The item (or one of its uses) goes from source to receiver; 1, or 0
    // with the refusal shown.
    int32_t TransferItem(CHLOItem* item, CHLOGrunt* source, CHLOGrunt* receiver);
    void TransferAmmo(CHLOGrunt* receiver);
    PlayerScreenWidget* m_pCrewScreen = nullptr;

    // ---- What the view overlay reads of the player (PlayerOverlayLinks) ----
    // The pointing view of an ADVANCE order and its facing (the squad
    // orders' fields above) and the weapon sway's target (the sway's above).
    // The view of the item in hand may be drawn: while the pointing view is
    // on, as the head view was wished when it began; else always
    // (PlayerViewOverlay).
    int32_t ItemViewAllowed() const;
};

// 1 for the screens that show the game view behind them (and for a number
// outside the screens' range).
int32_t IsGameViewScreen(int32_t screen);

// Set when a key gave the last axis value.
extern int32_t g_KeyboardMoved;
// 1 for the controls whose use returns a player in control mode 2 to mode 0.
int32_t IsModeLeavingControl(int32_t control);

// ---- The aim links (PlayerAimLinks) ----
// The soldiers' notices to their players (force feedback, change of item,
// shots); the player links install them.
void InstallPlayerAimLinks();
